/*
 * Rewraps a record below its header, splitting after the first CR LF so that JoinLines cannot
 * merge header and content.
 */
#include "history/record_edits.h"

#include "history/wrap.h"

namespace scrapkeep {

std::wstring RewrapRecord(std::wstring_view record, int width) {
  const std::size_t eol = record.find(L"\r\n");
  if (eol == std::wstring_view::npos) return std::wstring(record);
  std::wstring out(record.substr(0, eol + 2));
  out += WrapTextWide(JoinLines(record.substr(eol + 2)), width);
  return out;
}

}  // namespace scrapkeep
