#include "view/list_model.h"

#include "settings/numbers.h"

namespace scrapkeep {

std::vector<std::wstring_view> RecordLines(std::wstring_view record) {
  std::vector<std::wstring_view> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t eol = record.find(L"\r\n", start);
    if (eol == std::wstring_view::npos) break;
    lines.push_back(record.substr(start, eol - start));
    start = eol + 2;
  }
  lines.push_back(record.substr(start));
  return lines;
}

std::vector<ListRow> BuildListRows(const HistoryList& history, const ListOptions& options,
                                   const std::function<bool(const std::wstring&)>& filter) {
  std::vector<std::vector<ListRow>> groups;
  const int n = history.empty() ? 0 : static_cast<int>(history.size()) - 1;
  groups.reserve(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    const std::wstring& record = history[static_cast<std::size_t>(i)];
    if (filter && !filter(record)) continue;
    const auto lines = RecordLines(record);
    const int lineCount = static_cast<int>(lines.size()) - 1;
    int rows = 1;
    if (options.showContext)
      rows = options.contextSize < lineCount ? options.contextSize : lineCount;
    std::vector<ListRow> group;
    for (int j = 1; j <= rows; ++j) {
      ListRow row;
      row.record = i;
      row.recordRow = j == 1;
      // A record without any CR LF has no content line 1: its Content column stays empty.
      if (static_cast<std::size_t>(j) < lines.size())
        row.content = lines[static_cast<std::size_t>(j)];
      if (j == 1) {
        row.item = NumberText(i);
        row.lines = NumberText(lineCount);
        row.stamp = RecordStamp(record);
      }
      group.push_back(std::move(row));
    }
    groups.push_back(std::move(group));
  }
  std::vector<ListRow> out;
  if (options.recentOnTop) {
    for (auto it = groups.rbegin(); it != groups.rend(); ++it)
      for (auto& row : *it) out.push_back(std::move(row));
  } else {
    for (auto& group : groups)
      for (auto& row : group) out.push_back(std::move(row));
  }
  return out;
}

std::wstring StatusText(int recordCount, const std::wstring& lastDateTime) {
  return L"Items: " + NumberText(recordCount) + L"   " + lastDateTime;
}

bool ContainsTerm(const std::wstring& text, const std::wstring& term) {
  return term.empty() || text.find(term) != std::wstring::npos;
}

}  // namespace scrapkeep
