// The in-memory history and the operations that move records between clipboard, memory and disk.
#pragma once

#include <string>
#include <string_view>

#include "history/history_format.h"

namespace scrapkeep {

// Element 0 the preamble, elements 1..N the records, oldest first.
extern HistoryList History;

// N, the number of records.
inline int RecordCount() {
  return History.empty() ? 0 : static_cast<int>(History.size()) - 1;
}

// True while the history file holds records that a failed read left unloaded; no save may
// replace that file until they are kept safe.
extern bool HistoryFileUnread;

void LoadHistory();
void SaveHistory();
void AppendCapture();
void ResetHistory();

// Wraps an ANSI text; widths count the characters of its UTF-16 form.
std::string WrapText(std::string_view text, int width);

// The local date and time as a record stamp.
std::wstring CurrentStamp();

// The history file's current name and its backup's.
std::wstring HistoryPath();
std::wstring BackupPath();

}  // namespace scrapkeep
