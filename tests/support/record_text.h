// Records as UTF-16 texts, the way the tests write and read them.
#pragma once

#include <string>
#include <string_view>

#include "history/history_format.h"

namespace scrapkeep {

// stamp + RuleLine + content.
inline std::wstring MakeRecord(std::wstring_view stamp, std::wstring_view content) {
  std::wstring out(stamp);
  out += RuleLine;
  out += content;
  return out;
}

// Everything after the record's first CR LF; empty when it has none.
inline std::wstring RecordContent(std::wstring_view record) {
  const std::size_t eol = record.find(L"\r\n");
  return eol == std::wstring_view::npos ? std::wstring() : std::wstring(record.substr(eol + 2));
}

}  // namespace scrapkeep
