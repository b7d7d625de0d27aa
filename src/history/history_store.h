// The in-memory history and the operations that move records between clipboard, memory and disk.
#pragma once

#include <string>
#include <string_view>

#include "history/history_buffer.h"
#include "history/history_format.h"

namespace scrapkeep {

// The history file's bytes: element 0 the preamble, elements 1..N the records, oldest first.
extern HistoryBuffer History;

// N, the number of records.
inline int RecordCount() {
  return History.RecordCount();
}

// True while the history file holds records that a failed read left unloaded; no save may
// replace that file until they are kept safe.
extern bool HistoryFileUnread;

void LoadHistory();
// Writes the history file now (and the backup when it is due); returns when it is on disk.
void SaveHistory();
// Hands the history as it stands to the writer thread and returns at once; the file is written
// in the order of the calls, a newer history replacing one not yet begun. Failures are reported
// on this thread when their message arrives (OnHistoryWritten).
void SaveHistoryLater();
// Waits until every history handed to the writer is on disk, and reports what failed.
void WaitForHistoryWrites();
// The writer's message that a write has ended: error is 0 or a system error code.
void OnHistoryWritten(unsigned long error);

void AppendCapture();
void ResetHistory();

// A record's text from the history, in the list's UTF-16.
std::wstring RecordText(int r);
// Its content: everything after the first CR LF, in the ANSI bytes the history holds.
std::string_view RecordContentAnsi(int r);

// The local date and time as a record stamp.
std::wstring CurrentStamp();

// The history file's current name and its backup's.
std::wstring HistoryPath();
std::wstring BackupPath();

}  // namespace scrapkeep
