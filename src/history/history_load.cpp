// The load of the history file: its repairs first, then the read in pieces by a few threads,
// and a change that another program's write held back made on top.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "app/start_notices.h"
#include "app/start_stamps.h"
#include "app/trace.h"
#include "history/beside_files.h"
#include "history/history_code_page.h"
#include "history/history_disk.h"
#include "history/history_store.h"
#include "history/history_store_parts.h"
#include "platform/error_report.h"
#include "platform/error_text.h"
#include "platform/file_io.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "platform/win.h"

namespace scrapkeep {

namespace {

// Room kept after the loaded bytes, so that the captures of a session seldom move them.
constexpr std::size_t LoadSpare = 4u << 20;

// Whether the last load left the history without a byte (see HistoryLoadedEmpty).
bool LoadedEmpty = false;

enum class ReadOutcome { Read, Failed, NoRoom };

// Reading a long history is mostly the memory's first touch: the system gives a fresh page to
// the process when it is first written, and under Wine that costs far more inside ReadFile than
// in the process's own loop. So the file is read in pieces by a few threads at once, each
// touching the pages its piece goes to before reading it there, while this thread indexes the
// pieces read so far, in order.
constexpr std::size_t ReadPiece = std::size_t{1} << 22;
constexpr std::size_t PageBytes = 4096;
constexpr unsigned MaxReaders = 4;

struct PieceRead {
  HANDLE file = nullptr;
  char* out = nullptr;
  std::size_t bytes = 0;
  std::size_t pieces = 0;
  std::atomic<std::size_t> next{0};  // the next piece a reader takes
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<char> read;  // per piece, once it is read
  DWORD error = 0;         // the first read that failed
  bool stop = false;       // a read failed, or the index has no room
};

DWORD ReadAt(HANDLE file, char* out, std::size_t offset, std::size_t length) {
  while (length > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
    DWORD got = 0;
    SetLastError(0);
    if (!ReadFile(file, out, static_cast<DWORD>(length), &got, &at) || got == 0)
      return GetLastError() ? GetLastError() : ERROR_READ_FAULT;
    out += got;
    offset += got;
    length -= got;
  }
  return 0;
}

// A reader: takes the next piece until none is left or the load stops.
void ReadPieces(PieceRead& load) {
  for (;;) {
    const std::size_t k = load.next.fetch_add(1);
    if (k >= load.pieces) return;
    {
      std::lock_guard<std::mutex> lock(load.mutex);
      if (load.stop) return;
    }
    const std::size_t begin = k * ReadPiece;
    const std::size_t length = std::min(load.bytes - begin, ReadPiece);
    volatile char* const memory = load.out + begin;
    for (std::size_t i = 0; i < length; i += PageBytes) memory[i] = 0;
    const DWORD error = ReadAt(load.file, load.out + begin, begin, length);
    std::lock_guard<std::mutex> lock(load.mutex);
    if (error) {
      if (!load.error) load.error = error;
      load.stop = true;
    } else {
      load.read[k] = 1;
    }
    load.changed.notify_all();
  }
}

// Reads the whole file, or its first `limit` bytes, into a history of its own.
ReadOutcome ReadHistoryFile(HANDLE file, HistoryBuffer& into, unsigned long long limit) {
  const auto noRoom = [&into] {
    into.Clear();
    ReportError(ErrOutOfMemory, "LoadHistory");
    return ReadOutcome::NoRoom;
  };
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    ReportSystemError(GetLastError(), "LoadHistory");
    return ReadOutcome::Failed;
  }
  const unsigned long long bytes = std::min(static_cast<unsigned long long>(size.QuadPart), limit);
  if (bytes > static_cast<unsigned long long>(PTRDIFF_MAX) - LoadSpare) return noRoom();
  PieceRead load;
  try {
    load.out = into.BeginLoad(static_cast<std::size_t>(bytes), LoadSpare);
    load.file = file;
    load.bytes = static_cast<std::size_t>(bytes);
    load.pieces = (load.bytes + ReadPiece - 1) / ReadPiece;
    load.read.assign(load.pieces, 0);
  } catch (const std::bad_alloc&) {
    return noRoom();
  }
  // One piece needs no other thread; more get a reader each, up to a few and one core spared.
  std::vector<std::thread> readers;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t wanted =
      load.pieces > 1 ? std::min<std::size_t>({load.pieces, MaxReaders, std::max(1u, cores - 1)})
                      : 0;
  try {
    readers.reserve(wanted);
    while (readers.size() < wanted) readers.emplace_back(ReadPieces, std::ref(load));
  } catch (const std::exception&) {
    // Fewer threads than wanted: those that started read, and this one reads first if none did.
  }
  if (readers.empty()) ReadPieces(load);
  std::size_t indexed = 0;  // pieces
  bool full = false;
  while (indexed < load.pieces) {
    std::unique_lock<std::mutex> lock(load.mutex);
    load.changed.wait(lock, [&] { return load.stop || load.read[indexed]; });
    if (load.stop) break;
    std::size_t upTo = indexed;
    while (upTo < load.pieces && load.read[upTo]) ++upTo;
    lock.unlock();
    try {
      into.IndexLoaded(std::min(load.bytes, upTo * ReadPiece));
    } catch (const std::bad_alloc&) {
      full = true;
      lock.lock();
      load.stop = true;
      break;
    }
    indexed = upTo;
  }
  for (std::thread& reader : readers) reader.join();
  if (full) return noRoom();
  if (load.error) {
    ReportSystemError(load.error, "LoadHistory");
    into.Clear();
    return ReadOutcome::Failed;
  }
  try {
    into.FinishLoad(load.bytes);
  } catch (const std::bad_alloc&) {
    return noRoom();
  }
  return ReadOutcome::Read;
}

// The size and last-write time of the file held open.
bool OpenFileState(HANDLE file, FileState& out) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!FileInformation(file, info)) return false;
  out.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  out.lastWrite = (std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
                  info.ftLastWriteTime.dwLowDateTime;
  return true;
}


// Tells the user that the unfinished part of a cut-off save stays in the history file, unloaded,
// since it could not be kept in a file of its own, and why.
void TellTornTailStays(const std::wstring& path, const RepairResult& repair) {
  std::wstring why;
  if (repair.error == ERROR_FILE_EXISTS || repair.error == ERROR_ALREADY_EXISTS) {
    why = L"every name from " + UserPath(path) + L".torn to .torn999 is taken";
  } else {
    why = std::wstring(ErrorDescription(ErrorNumberFromSystem(repair.error)));
    if (why.empty()) why = L"system error " + std::to_wstring(repair.error);
  }
  const std::wstring text =
      L"The last save of the history file was cut off before it ended. Its unfinished part (" +
      std::to_wstring(repair.tornBytes) + L" bytes) could not be kept in a file of its own: " +
      why +
      L". The history file is left as it is; the records saved before that part are loaded, "
      L"and the whole file is kept under a name of its own before it is next saved.";
  ShowNotice(text);
}

// Copies another program's version of the history file to a name of its own beside it; empty,
// with the error, when it could not be copied.
std::wstring KeepOtherVersion(const std::wstring& path, DWORD& err) {
  err = ERROR_FILE_EXISTS;
  for (int i = 1; i < 1000; ++i) {
    const std::wstring keep = path + L".other" + (i == 1 ? L"" : std::to_wstring(i));
    if (FileExists(keep)) continue;
    if (CopyFileW(path.c_str(), keep.c_str(), TRUE)) return keep;
    err = GetLastError();
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) break;
  }
  return {};
}

// Another program changed the file while the program had a change of its own that cannot be
// made on top of theirs: their version is kept aside and named, then the program's is saved.
// When it cannot be kept aside, nothing is written over it and the change waits.
void KeepOtherAndSave(OutsideChange change) {
  DWORD err = 0;
  const std::wstring kept = KeepOtherVersion(change.path, err);
  if (kept.empty()) {
    HoldOutsideChange(std::move(change));
    ReportSystemError(err, "SaveHistory");
    return;
  }
  // No longer the file the program left: replaced whole, unless it holds memory's first bytes.
  KnowHistoryFile(change.path, KnownFile{});
  SaveHistory();
  TellOtherVersionKept(kept);
}

}  // namespace

void TellTornFile(const std::wstring& kept) {
  const std::wstring text =
      L"The last save of the history file was cut off before it ended. The records saved "
      L"before it are kept; the unfinished part is kept in\r\n" +
      UserPath(kept);
  ShowNotice(text);
}

std::wstring UserPath(std::wstring path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + path.substr(7);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

void TellOtherVersionKept(const std::wstring& kept) {
  const std::wstring text =
      L"Another program changed the history file while Scrapkeep had a change of its own to "
      L"save. The history file now holds Scrapkeep's records; the other program's version is "
      L"kept in\r\n" +
      UserPath(kept);
  MessageBoxW(nullptr, text.c_str(), L"Scrapkeep", MB_OK | MB_ICONINFORMATION);
}

namespace {

// Appends records given as the file's bytes: each after a separator.
void AppendRecordBytes(std::string_view bytes) {
  while (bytes.size() >= RecordSeparatorBytes.size()) {
    bytes.remove_prefix(RecordSeparatorBytes.size());
    const std::size_t next = bytes.find(RecordSeparatorBytes);
    History.Append(bytes.substr(0, next));
    bytes = next == std::string_view::npos ? std::string_view() : bytes.substr(next);
  }
}

}  // namespace

// Reads the history file into History. When another program's write held a save back, the
// file is read as it now stands and the program's change is made on top of it and saved
// (true), or, when it cannot be, the other version is kept aside first (KeepOtherAndSave).
bool LoadHistoryFile() {
  WaitCursor wait;
  LoadedEmpty = false;
  const std::wstring path = HistoryPath();
  // Another copy of the program inside an append to the file is waited for, a while: the bytes
  // it has written so far are no record yet.
  {
    HistoryDisk look(path, false);
    for (int i = 0; i < 600 && SettleOtherCopies(look, false).appending; ++i) Sleep(50);
  }
  std::optional<OutsideChange> outside = TakeOutsideChange();
  if (outside && outside->path != path) outside.reset();
  std::string carry;
  if (outside) {
    outside->changedFrom = std::min(outside->changedFrom, History.ChangedFrom());
    const std::optional<std::string_view> added =
        ChangeOnTop(History.Bytes(), outside->held, outside->changedFrom);
    if (!added) {
      KeepOtherAndSave(std::move(*outside));
      return false;
    }
    try {
      carry = std::string(*added);
    } catch (const std::bad_alloc&) {
      HoldOutsideChange(std::move(*outside));
      ReportError(ErrOutOfMemory, "LoadHistory");
      return false;
    }
  }
  // Once the saves handed over are written, the program's own records of its appends go: what
  // the repair below cuts is only what an append of an earlier run, or a failed one, left.
  RetireWrittenFiles();
  RestoreSetAside(path);
  // An append that was cut off is cut back before the file is read, so it never loads torn:
  // this copy's, and those of other copies sharing the file that have ended.
  HistoryDisk disk(path, true);
  std::vector<std::wstring> torn;  // where the cut-off parts went
  const auto noteTorn = [&] {
    if (!disk.TornFile().empty() && (torn.empty() || torn.back() != disk.TornFile()))
      torn.push_back(disk.TornFile());
  };
  // The repair that leaves the least of the file as the history holds.
  RepairResult repair;
  const auto take = [&](const RepairResult& r) {
    const bool uncut = r.way == RepairWay::Failed || r.way == RepairWay::NotKept;
    const bool wasUncut = repair.way == RepairWay::Failed || repair.way == RepairWay::NotKept;
    if (repair.way == RepairWay::NoIntent || (uncut && (!wasUncut || r.keepUpTo < repair.keepUpTo)))
      repair = r;
  };
  for (const RepairResult& other : SettleOtherCopies(disk).repairs) take(other);
  noteTorn();
  take(RepairAppend(disk));
  noteTorn();
  // A backup name that is not the program's (a link, another name of a file) is left alone,
  // and so is what lies beside the file it leads to.
  const bool backupOwn = BackupNameUsable(BackupPath());
  if (backupOwn) {
    // Earlier versions kept the backup's records in a file beside the backup.
    HistoryDisk beside(BackupPath(), false);
    RepairAppend(beside);
    beside.RemoveClearedIntent();
    HistoryDisk backup(BackupPath(), path);
    SettleOtherCopies(backup);
    RepairAppend(backup);
  }
  // No save is under way: a temporary file there is one that a save cut off left.
  RemoveLeftoverTemporaries(path);
  if (backupOwn) RemoveLeftoverTemporaries(BackupPath());
  StartStamp("history repaired, leftovers removed");
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid())
    file = FileHandle(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  // When the torn tail could not be cut off or kept aside, only the bytes before it are the
  // history; the file keeps the rest.
  const bool uncut = repair.way == RepairWay::Failed || repair.way == RepairWay::NotKept;
  unsigned long long limit = uncut ? repair.keepUpTo : ~0ull;
  // The file is read beside the history held now, which stays when there is no room for both.
  HistoryBuffer loaded;
  ReadOutcome outcome = ReadOutcome::Failed;
  // The file's state before the read, under the handle that reads it: a program that appends
  // without regard for the share mode (one outside Windows) may add to it during the read, and
  // the next save must find its bytes changed by another, not take the file for unknown.
  FileState read;
  if (!file.Valid()) {
    ReportSystemError(GetLastError(), "LoadHistory");
  } else {
    if (OpenFileState(file.Get(), read)) limit = std::min<unsigned long long>(limit, read.size);
    outcome = ReadHistoryFile(file.Get(), loaded, limit);
    StartStamp("history read");
    file.Close();
  }
  std::wstring keptForm;  // the history's old form, when it is converted to UTF-8 now
  if (outcome == ReadOutcome::Read && !uncut && HistoryNeedsUtf8(loaded.Bytes())) {
    // Converted once, and read again as it now lies on the disk; a failed conversion leaves
    // the file as it was, read as it is.
    const DWORD err = ConvertHistoryToUtf8(path, loaded.Bytes(), keptForm);
    if (err) {
      keptForm.clear();
      if (err != NoTemporaryNameFree) ReportSystemError(err, "LoadHistory");  // noted instead
    } else {
      file = FileHandle(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
      if (file.Valid()) {
        outcome = OpenFileState(file.Get(), read)
                      ? ReadHistoryFile(file.Get(), loaded, read.size)
                      : ReadHistoryFile(file.Get(), loaded, ~0ull);
        file.Close();
      } else {
        ReportSystemError(GetLastError(), "LoadHistory");
        outcome = ReadOutcome::Failed;
      }
    }
  }
  const bool readFailed = outcome != ReadOutcome::Read;
  // A file that could not be read still holds its records, and one whose torn tail is kept
  // nowhere else holds that: guard them against the next save.
  const bool tailStays = repair.way == RepairWay::NotKept && FileExists(path);
  HistoryFileUnread = (readFailed && FileExists(path)) || tailStays;
  UnreadIsTornTail = tailStays && !readFailed;
  // Without room for the file the history goes on with what it held; after any other failure
  // the read yields nothing.
  if (outcome != ReadOutcome::NoRoom) {
    History = std::move(loaded);
    History.ForgetChanges();
    // Held with CR LF where another program left LF alone: the next save writes the file whole.
    if (History.MendedLineEnds()) NoteLineEndsMended(path, History.MendedLineEnds());
    // The next save appends to the file just read, unless it was read only in part.
    KnownFile known;
    known.state = read;
    known.valid = outcome == ReadOutcome::Read && !uncut && read.size == History.Bytes().size();
    if (known.valid) {
      const std::string_view bytes = History.Bytes();
      known.tail = std::string(bytes.substr(bytes.size() - std::min(bytes.size(), TailCheckBytes)));
    }
    KnowHistoryFile(path, known);
    LoadedEmpty = History.Bytes().empty();
    // The program's own change, on top of what the other program left.
    try {
      AppendRecordBytes(carry);
    } catch (const std::bad_alloc&) {
      ReportError(ErrOutOfMemory, "LoadHistory");
    }
  }
  if (outside) SaveHistory();
  // Told last, when the history is whole again: a capture during the box saves as usual.
  for (const std::wstring& kept : torn) TellTornFile(kept);
  if (repair.way == RepairWay::Cut || repair.way == RepairWay::Failed) {
    if (repair.error) ReportSystemError(repair.error, "LoadHistory");
  } else if (repair.way == RepairWay::NotKept) {
    TellTornTailStays(disk.Path(), repair);
  }
  if (!keptForm.empty()) TellConvertedHistory(keptForm);
  TellLeftAlone();
  return outside.has_value();
}

void LoadHistory() {
  Trace("LOADHISTORY");
  LoadHistoryFile();
}

bool HistoryLoadedEmpty() {
  return LoadedEmpty;
}

}  // namespace scrapkeep
