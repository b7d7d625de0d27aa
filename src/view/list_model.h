// The rows that the history list shows for a history, in display order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "history/history_format.h"

namespace scrapkeep {

struct ListRow {
  int record = 0;  // the record the row belongs to
  bool recordRow = false;
  std::wstring item;     // " 12" on a record row, empty on a context row
  std::wstring content;  // content line j of the record
  std::wstring lines;    // " 3" on a record row
  std::wstring stamp;    // the first 20 characters on a record row
};

struct ListOptions {
  bool recentOnTop = false;
  bool showContext = false;
  int contextSize = 0;
};

// A record's text split at every CR LF: line 0 is the header, lines 1..L the content.
std::vector<std::wstring_view> RecordLines(std::wstring_view record);

// Builds the rows of every record that the filter accepts (all when it is empty): a record row
// followed by its context rows, oldest record first or, with recentOnTop, newest first.
std::vector<ListRow> BuildListRows(const HistoryList& history, const ListOptions& options,
                                   const std::function<bool(const std::wstring&)>& filter = {});

// The status bar's text: "Items: ", the count with its blank, three blanks, the stamp.
std::wstring StatusText(int recordCount, const std::wstring& lastDateTime);

// Whether a term occurs in a text; an empty term occurs everywhere.
bool ContainsTerm(const std::wstring& text, const std::wstring& term);

}  // namespace scrapkeep
