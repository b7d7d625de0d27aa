/*
 * Builds and scans the history's text with functions that keep no state between calls;
 * StripLeadingLineBreaks returns a view into the caller's text, which must outlive it.
 */
#include "history/history_format.h"

#include <cstdio>

namespace scrapkeep {

const std::wstring RuleLine = std::wstring(66, L'-') + L"\r\n";

std::wstring DateTimeStamp(const LocalTime& t) {
  wchar_t buf[32] = {};
  std::swprintf(buf, 32, L"%02d-%02d-%04d  %02d:%02d:%02d", t.month, t.day, t.year, t.hour,
                t.minute, t.second);
  return buf;
}

std::size_t CountSeparators(std::string_view bytes) {
  std::size_t count = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t hit = bytes.find(RecordSeparatorBytes, start);
    if (hit == std::string_view::npos) return count;
    ++count;
    // Resuming past the whole match counts no byte twice.
    start = hit + RecordSeparatorBytes.size();
  }
}

bool BackupDue(long long recordCount, long long backupCount) {
  // Also keeps the remainder below from dividing by zero; with backupCount 5, saves of 0, 5 and 10
  // records are due.
  if (backupCount <= 0) return false;
  return recordCount % backupCount == 0;
}

std::wstring JoinLines(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound check lets a CR at the very end be copied unchanged.
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
      out.push_back(L' ');
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::wstring_view StripLeadingLineBreaks(std::wstring_view text) {
  while (text.size() >= 2 && text[0] == L'\r' && text[1] == L'\n') text.remove_prefix(2);
  return text;
}

}  // namespace scrapkeep
