#include "history/record_edits.h"

#include <algorithm>

#include "history/wrap.h"

namespace scrapkeep {

namespace {

bool IsRecordNumber(const HistoryList& history, int r) {
  return r >= 1 && static_cast<std::size_t>(r) < history.size();
}

}  // namespace

void RemoveRecord(HistoryList& history, int r) {
  if (!IsRecordNumber(history, r)) return;
  history.erase(history.begin() + r);
}

int RemoveRecords(HistoryList& history, const std::vector<int>& numbers) {
  std::vector<bool> marked(history.size(), false);
  int count = 0;
  for (int r : numbers) {
    if (IsRecordNumber(history, r) && !marked[static_cast<std::size_t>(r)]) {
      marked[static_cast<std::size_t>(r)] = true;
      ++count;
    }
  }
  if (count == 0) return 0;
  std::size_t kept = 1;  // element 0, the preamble, always stays
  for (std::size_t i = 1; i < history.size(); ++i) {
    if (marked[i]) continue;
    if (kept != i) history[kept] = std::move(history[i]);
    ++kept;
  }
  history.resize(kept);
  return count;
}

void MoveRecordToEnd(HistoryList& history, int r) {
  if (!IsRecordNumber(history, r)) return;
  std::rotate(history.begin() + r, history.begin() + r + 1, history.end());
}

std::wstring RewrapRecord(std::wstring_view record, int width) {
  const std::size_t eol = record.find(L"\r\n");
  if (eol == std::wstring_view::npos) return std::wstring(record);
  std::wstring out(record.substr(0, eol + 2));
  out += WrapTextWide(JoinLines(record.substr(eol + 2)), width);
  return out;
}

}  // namespace scrapkeep
