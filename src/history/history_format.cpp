#include "history/history_format.h"

#include <algorithm>
#include <cstdio>

#include "history/byte_scan.h"

namespace scrapkeep {

const std::wstring RuleLine = std::wstring(66, L'-') + L"\r\n";

std::wstring DateTimeStamp(const LocalTime& t) {
  wchar_t buf[32] = {};
  std::swprintf(buf, 32, L"%02d-%02d-%04d  %02d:%02d:%02d", t.month, t.day, t.year, t.hour,
                t.minute, t.second);
  return buf;
}

LfSeparator LfSeparatorAt(std::string_view bytes) {
  const std::size_t n = std::min(bytes.size(), LfSeparatorSpan);
  constexpr std::size_t stampAt = LfSeparatorBytes.size();
  constexpr std::size_t ruleAt = stampAt + StampLength;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = bytes[i];
    bool ok = false;
    if (i < stampAt)
      ok = c == LfSeparatorBytes[i];
    else if (i < ruleAt)
      ok = StampPattern[i - stampAt] == '0' ? c >= '0' && c <= '9' : c == StampPattern[i - stampAt];
    else if (i + 1 < LfSeparatorSpan)
      ok = c == '-';
    else
      ok = c == '\n';
    if (!ok) return LfSeparator::No;
  }
  return n == LfSeparatorSpan ? LfSeparator::Yes : LfSeparator::Unknown;
}

std::string WithCrLfLineEnds(std::string_view bytes, std::size_t& mended) {
  mended = 0;
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 16);
  const char* const base = bytes.data();
  const char* const end = base + bytes.size();
  bool lfRecord = false;  // in a record that an LF-alone separator began
  std::size_t copied = 0;
  for (const char* p = base; (p = FindByte(p, end, '\n')) < end; ++p) {
    const std::size_t at = static_cast<std::size_t>(p - base);
    if (at > 0 && base[at - 1] == '\r') {
      if (bytes.substr(at - 1, RecordSeparatorBytes.size()) == RecordSeparatorBytes)
        lfRecord = false;
      continue;
    }
    const bool separator = LfSeparatorAt(bytes.substr(at)) == LfSeparator::Yes;
    if (!separator && !lfRecord) continue;
    out.append(base + copied, at - copied);
    out += '\r';
    copied = at;  // the LF goes with the next piece
    if (separator) {
      lfRecord = true;
      ++mended;
    }
  }
  out.append(base + copied, bytes.size() - copied);
  return out;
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
