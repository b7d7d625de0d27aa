// What the files of the history store share among themselves (the globals and the reset, the
// writer, the load and the capture); nothing outside src/history includes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "history/append_journal.h"
#include "history/history_buffer.h"

namespace scrapkeep {

// A save the writer did not make because another program had written the file: the program's
// change waits in memory until the window's thread has read the file again and made it on top.
struct OutsideChange {
  std::wstring path;
  std::uint64_t held = 0;  // the size of the file as the program left it
  std::size_t changedFrom = HistoryBuffer::NothingChanged;  // in memory since then
};

// The writer's side (history_writer.cpp). Each waits until every save handed over is written.
// The change another program's write held back, if any, taken from the writer.
std::optional<OutsideChange> TakeOutsideChange();
// A change that could not be made on top yet: the saves wait for it again.
void HoldOutsideChange(OutsideChange change);
// The file named path holds exactly what the history held when it was just read (or is
// unknown). Files are told apart by the names the settings give them.
void KnowHistoryFile(const std::wstring& path, const KnownFile& file);
// The intent files beside the history and its backup go, unless they hold a record the next
// load must repair.
void RetireWrittenFiles();

// The load's side (history_load.cpp): reads the history file into History, and makes a change
// that another program's write held back on top of it; true when it did (see LoadHistory).
bool LoadHistoryFile();

// A file's name as a user writes it, without the prefix of a path resolved through its links.
std::wstring UserPath(std::wstring path);

// Tells the user where the unfinished part of a save that was cut off is kept.
void TellTornFile(const std::wstring& kept);

// Tells the user that another program's version of the history file, which it wrote while
// Scrapkeep had a change of its own to save, is kept under the name `kept`.
void TellOtherVersionKept(const std::wstring& kept);

// The records not loaded are the unfinished part of a save that could not be kept aside.
extern bool UnreadIsTornTail;
// Copies a history file that could not be read to a name of its own, so that the save that
// follows cannot destroy its records, and tells the user where they are. Returns false when
// they could not be kept safe.
bool KeepUnreadFile(const char* procedure);

}  // namespace scrapkeep
