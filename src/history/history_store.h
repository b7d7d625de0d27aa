// The in-memory history and the operations that move records between memory and disk: the
// globals and the reset (history_store.cpp), the saves (history_writer.cpp), the load
// (history_load.cpp) and the append of a capture (history_capture.cpp).
#pragma once

#include <functional>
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
// Whether the last load left the history without a byte (an empty file, or one that could not
// be read), before any change of the program's own was made on top: the status then reads
// "Items: 0".
bool HistoryLoadedEmpty();
// Writes the history file (and the backup when it is due) through the writer thread, after
// every save handed to it before, and returns when it is on disk. A capture's save appends the
// new records to a file the program left as it is; any other change rewrites the file whole.
void SaveHistory();
// Hands the history as it stands to the writer thread and returns at once; the file is written
// in the order of the calls, a newer history replacing one not yet begun. Failures are reported
// on this thread when their message arrives (OnHistoryWritten).
void SaveHistoryLater();
// Waits until every history handed to the writer is on disk, and reports what failed.
void WaitForHistoryWrites();
// The same at the orderly end, which also takes away the intent files left beside the files.
void EndHistoryWrites();
// The writer's message that a write has ended: error is 0 or a system error code.
void OnHistoryWritten(unsigned long error);

// Appends a text taken from the clipboard, stamped with the time it was taken, when it
// qualifies (not empty, at least MinTextLength long; wrapped first when TextWrap is set). A
// history whose file has gone is emptied first (ResetHistory); returns whether it was, so that
// the list forgets its rows.
bool AppendCapturedText(std::wstring text, const std::wstring& stamp);
// Whether a text appended since the last call had characters that the code page cannot hold
// (stored as its default character), with a few of them, in the order met.
bool TakeLostCharacters(std::wstring& lost);
// Empties the history file and the history; false, with nothing changed in memory, when the
// file could not be emptied. The list that shows the history is the caller's to empty.
// With onlyWhenGone (a capture's reset of a file that has gone) a file that is there again by
// then is left as it is, and nothing changes (false).
bool ResetHistory(bool onlyWhenGone = false);

// Tests: the writer calls this before each save it writes, on its own thread.
void SetHistoryWritePauseForTesting(std::function<void()> pause);
// Tests: the program's end as a kill makes it: once the saves handed over are written, nothing
// more is done to the files (the records beside them stay as the last saves left them).
void AbandonHistoryWritesForTesting();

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
