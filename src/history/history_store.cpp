#include "history/history_store.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "app/main_handles.h"
#include "app/trace.h"
#include "capture/clipboard_text.h"
#include "history/append_journal.h"
#include "history/beside_files.h"
#include "history/history_code_page.h"
#include "history/history_disk.h"
#include "history/wrap.h"
#include "platform/error_report.h"
#include "platform/error_text.h"
#include "platform/file_io.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/win.h"
#include "settings/settings_file.h"

namespace scrapkeep {

HistoryBuffer History;
bool HistoryFileUnread = false;

namespace {
// Whether the last load left the history without a byte (see HistoryLoadedEmpty).
bool LoadedEmpty = false;
}  // namespace

bool HistoryLoadedEmpty() {
  return LoadedEmpty;
}

std::wstring HistoryPath() {
  return Settings.HistoryFile;
}
std::wstring BackupPath() {
  return HistoryPath() + L".bak";
}

std::wstring CurrentStamp() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  return DateTimeStamp({st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond});
}

std::wstring RecordText(int r) {
  if (r < 0 || r > RecordCount()) return {};
  return WideFromAnsi(History.Element(static_cast<std::size_t>(r)));
}

std::string_view RecordContentAnsi(int r) {
  if (r < 1 || r > RecordCount()) return {};
  return RecordContentBytes(History.Element(static_cast<std::size_t>(r)));
}

namespace {

// Room kept after the loaded bytes, so that the captures of a session seldom move them.
constexpr std::size_t LoadSpare = 4u << 20;

// One save: the history's bytes, what changed in them since the save before, where they go,
// and whether the backup follows.
struct WriteJob {
  HistorySnapshot bytes;
  std::size_t changedFrom = 0;
  std::wstring path;
  std::wstring backup;
  bool backupDue = false;
};

// The job for the history as it stands; what changed is counted from here on for the next.
WriteJob TakeWriteJob() {
  WriteJob job;
  job.bytes = History.Snapshot();
  job.changedFrom = History.ChangedFrom();
  History.ForgetChanges();
  job.path = HistoryPath();
  job.backup = BackupPath();
  job.backupDue = BackupDue(RecordCount(), Settings.BackupCount);
  return job;
}

// A save the writer did not make because another program had written the file: the program's
// change waits in memory until the window's thread has read the file again and made it on top.
struct OutsideChange {
  std::wstring path;
  std::uint64_t held = 0;  // the size of the file as the program left it
  std::size_t changedFrom = HistoryBuffer::NothingChanged;  // in memory since then
};

// The thread that writes every save of the history, so that a long history's save does not keep
// the window from reading the next clipboard change, and so that no two saves of one file ever
// run at once. It writes finished snapshots in the order they were handed over; one not yet
// begun is replaced by a newer one, which holds everything it held. A save appends what was
// appended when the file is as the writer left it, and replaces the file whole otherwise; the
// backup follows the same way. Results of the saves that do not wait come back as messages.
class HistoryWriter {
 public:
  ~HistoryWriter() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  std::uint64_t Submit(WriteJob job, HWND reportTo) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_) {
      job.changedFrom = std::min(job.changedFrom, pending_->changedFrom);
      job.backupDue = job.backupDue || pending_->backupDue;
    }
    pending_ = std::move(job);
    reportTo_ = reportTo;
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    changed_.notify_all();
    return ++submitted_;
  }

  // Waits until the job with this ticket, or a newer one that took its place, is done.
  DWORD WaitFor(std::uint64_t ticket) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return done_ >= ticket; });
    return lastError_;
  }

  void WaitUntilIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ && !busy_; });
  }

  // The file named path holds exactly what the history held when it was just read (or is
  // unknown). Files are told apart by the names the settings give them.
  void Know(const std::wstring& path, const KnownFile& file) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ && !busy_; });
    RetireBackup();  // a history read anew is not what the backup was made from
    historyPath_ = path;
    history_ = file;
    outside_.reset();
  }

  // Once every save handed over is done: the change another program's write held back, if any.
  std::optional<OutsideChange> TakeOutsideChange() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ && !busy_; });
    std::optional<OutsideChange> change = std::move(outside_);
    outside_.reset();
    return change;
  }
  // A change that could not be made on top yet: the saves wait for it again.
  void HoldOutsideChange(OutsideChange change) {
    std::lock_guard<std::mutex> lock(mutex_);
    outside_ = std::move(change);
  }
  bool HoldsOutsideChange() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ && !busy_; });
    return outside_.has_value();
  }

  // The orderly end, and a load: once every save is written, the intent file beside the history
  // goes, unless it holds a record the next load must repair.
  void End() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ && !busy_; });
    RetireBackup();
    RetireHistory();
  }

  // Tests: once every save is written, the writer forgets the files as a killed process does,
  // leaving the records beside them as its last saves did.
  void Abandon() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ && !busy_; });
    historyPath_.clear();
    backupPath_.clear();
    backupOf_.clear();
    history_ = backup_ = KnownFile{};
    outside_.reset();
  }

  void SetPause(std::function<void()> pause) {
    std::lock_guard<std::mutex> lock(mutex_);
    pause_ = std::move(pause);
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stop_ || pending_.has_value(); });
      if (!pending_) return;
      std::optional<WriteJob> job = std::move(pending_);
      pending_.reset();
      busy_ = true;
      const std::uint64_t ticket = submitted_;
      const HWND reportTo = reportTo_;
      reportTo_ = nullptr;
      const std::function<void()> pause = pause_;
      lock.unlock();
      if (pause) pause();
      const DWORD err = Write(*job);
      job.reset();  // the snapshot's bytes are free for the history to change again
      lock.lock();
      busy_ = false;
      done_ = ticket;
      lastError_ = err;
      changed_.notify_all();
      if (reportTo) PostMessageW(reportTo, WM_HistoryWritten, err, 0);
    }
  }

  // On the writer thread alone (Know waits until it is idle).
  DWORD Write(const WriteJob& job) {
    const std::string_view bytes(job.bytes.Data(), job.bytes.Size());
    HistoryDisk disk(job.path, true);
    // The backup's records lie beside the history it was the backup of: it goes first.
    if (job.path != historyPath_ || job.backup != backupPath_) RetireBackup();
    if (job.path != historyPath_) RetireHistory();
    if (outside_ && outside_->path != job.path) outside_.reset();  // memory goes whole elsewhere
    historyPath_ = job.path;
    backupPath_ = job.backup;
    backupOf_ = job.path;
    // While another program's version waits to be read, nothing is written over it: the
    // change adds to the one held back.
    if (outside_) {
      outside_->changedFrom = std::min(outside_->changedFrom, job.changedFrom);
      return FileChangedByOther;
    }
    const SaveResult saved = SaveThrough(disk, history_, bytes, job.changedFrom);
    if (saved.way == SaveWay::ChangedByOther) {
      outside_ = OutsideChange{job.path, saved.held, job.changedFrom};
      return FileChangedByOther;
    }
    backupChangedFrom_ = std::min(backupChangedFrom_, job.changedFrom);
    if (saved.way == SaveWay::Failed) return saved.error;
    // A save that found nothing to write makes no backup either: nothing was written.
    if (!job.backupDue || saved.way == SaveWay::Unchanged) return 0;
    HistoryDisk backup(job.backup, job.path);
    const SaveResult copied =
        SaveThrough(backup, backup_, bytes, backupChangedFrom_, OtherWrite::Overwritten);
    if (copied.way == SaveWay::Failed) return copied.error;
    backupChangedFrom_ = HistoryBuffer::NothingChanged;
    return 0;
  }

  // The program is done with a file it wrote: its records go. While the program vouches for
  // the file, they describe the file as it left it (they stay between saves, so that the next
  // append needs no flush before it); after a failed save they may be of an append that is cut
  // off, and stay for the next load to repair.
  static void Retire(HistoryDisk&& disk, KnownFile& known) {
    if (known.valid)
      disk.RemoveIntent();
    else
      disk.RemoveClearedIntent();
    known = KnownFile{};
  }
  void RetireHistory() {
    if (!historyPath_.empty()) Retire(HistoryDisk(historyPath_, false), history_);
  }
  // The backup's records lie in the intent file of the history it was last made from.
  void RetireBackup() {
    if (!backupPath_.empty()) Retire(HistoryDisk(backupPath_, backupOf_), backup_);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<WriteJob> pending_;
  bool busy_ = false;
  bool stop_ = false;
  HWND reportTo_ = nullptr;
  std::uint64_t submitted_ = 0;
  std::uint64_t done_ = 0;
  DWORD lastError_ = 0;
  std::function<void()> pause_;
  std::thread thread_;
  // What the writer last left on disk, and what changed in the history since the last backup.
  std::wstring historyPath_, backupPath_, backupOf_;
  KnownFile history_, backup_;
  std::size_t backupChangedFrom_ = 0;
  std::optional<OutsideChange> outside_;
};

HistoryWriter& Writer() {
  static HistoryWriter writer;
  return writer;
}

// The records not loaded are the unfinished part of a save that could not be kept aside.
bool UnreadIsTornTail = false;

// Copies a history file that could not be read to a name of its own, so that the save that
// follows cannot destroy its records, and tells the user where they are. Returns false when
// they could not be kept safe.
bool KeepUnreadFile(const char* procedure) {
  if (!HistoryFileUnread) return true;
  WaitForHistoryWrites();
  const std::wstring path = HistoryPath();
  if (!FileExists(path)) {
    HistoryFileUnread = UnreadIsTornTail = false;
    return true;
  }
  for (int i = 1; i < 1000; ++i) {
    const std::wstring keep = path + L".unread" + (i == 1 ? L"" : std::to_wstring(i));
    if (FileExists(keep)) continue;
    if (CopyFileW(path.c_str(), keep.c_str(), TRUE)) {
      HistoryFileUnread = false;
      const std::wstring text =
          (UnreadIsTornTail ? L"The history file holds the unfinished part of a save that was "
                              L"cut off, which was not loaded. The whole file is kept in\r\n"
                            : L"The history file could not be read when it was loaded. "
                              L"Its records are kept in\r\n") +
          keep;
      UnreadIsTornTail = false;
      MessageBoxW(nullptr, text.c_str(), L"Scrapkeep", MB_OK | MB_ICONINFORMATION);
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  ReportSystemError(GetLastError(), procedure);
  return false;
}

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

// A file's name as a user writes it, without the prefix of a path resolved through its links.
std::wstring UserPath(std::wstring path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + path.substr(7);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

// Tells the user where the unfinished part of a save that was cut off is kept.
void TellTornFile(const std::wstring& kept) {
  const std::wstring text =
      L"The last save of the history file was cut off before it ended. The records saved "
      L"before it are kept; the unfinished part is kept in\r\n" +
      UserPath(kept);
  MessageBoxW(nullptr, text.c_str(), L"Scrapkeep", MB_OK | MB_ICONINFORMATION);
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
  MessageBoxW(nullptr, text.c_str(), L"Scrapkeep", MB_OK | MB_ICONINFORMATION);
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
    Writer().HoldOutsideChange(std::move(change));
    ReportSystemError(err, "SaveHistory");
    return;
  }
  // No longer the file the program left: replaced whole, unless it holds memory's first bytes.
  Writer().Know(change.path, KnownFile{});
  SaveHistory();
  const std::wstring text =
      L"Another program changed the history file while Scrapkeep had a change of its own to "
      L"save. The history file now holds Scrapkeep's records; the other program's version is "
      L"kept in\r\n" +
      UserPath(kept);
  MessageBoxW(nullptr, text.c_str(), L"Scrapkeep", MB_OK | MB_ICONINFORMATION);
}

// Appends records given as the file's bytes: each after a separator.
void AppendRecordBytes(std::string_view bytes) {
  while (bytes.size() >= RecordSeparatorBytes.size()) {
    bytes.remove_prefix(RecordSeparatorBytes.size());
    const std::size_t next = bytes.find(RecordSeparatorBytes);
    History.Append(bytes.substr(0, next));
    bytes = next == std::string_view::npos ? std::string_view() : bytes.substr(next);
  }
}

// Reads the history file into History. When another program's write held a save back, the
// file is read as it now stands and the program's change is made on top of it and saved
// (true), or, when it cannot be, the other version is kept aside first (KeepOtherAndSave).
bool LoadHistoryFile() {
  WaitCursor wait;
  LoadedEmpty = false;
  const std::wstring path = HistoryPath();
  std::optional<OutsideChange> outside = Writer().TakeOutsideChange();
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
      Writer().HoldOutsideChange(std::move(*outside));
      ReportError(ErrOutOfMemory, "LoadHistory");
      return false;
    }
  }
  // Once the saves handed over are written, the program's own records of its appends go: what
  // the repair below cuts is only what an append of an earlier run, or a failed one, left.
  Writer().End();
  // An append that was cut off is cut back before the file is read, so it never loads torn.
  HistoryDisk disk(path, true);
  const RepairResult repair = RepairAppend(disk);
  {
    // Earlier versions kept the backup's records in a file beside the backup.
    HistoryDisk beside(BackupPath(), false);
    RepairAppend(beside);
    beside.RemoveClearedIntent();
    HistoryDisk backup(BackupPath(), path);
    RepairAppend(backup);
  }
  // No save is under way: a temporary file there is one that a save cut off left.
  RemoveLeftoverTemporaries(path);
  RemoveLeftoverTemporaries(BackupPath());
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid())
    file = FileHandle(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  // When the torn tail could not be cut off or kept aside, only the bytes before it are the
  // history; the file keeps the rest.
  const bool uncut = repair.way == RepairWay::Failed || repair.way == RepairWay::NotKept;
  const unsigned long long limit = uncut ? repair.keepUpTo : ~0ull;
  // The file is read beside the history held now, which stays when there is no room for both.
  HistoryBuffer loaded;
  ReadOutcome outcome = ReadOutcome::Failed;
  if (!file.Valid()) {
    ReportSystemError(GetLastError(), "LoadHistory");
  } else {
    outcome = ReadHistoryFile(file.Get(), loaded, limit);
    file.Close();
  }
  std::wstring keptForm;  // the history's old form, when it is converted to UTF-8 now
  if (outcome == ReadOutcome::Read && !uncut && HistoryNeedsUtf8(loaded.Bytes())) {
    // Converted once, and read again as it now lies on the disk; a failed conversion leaves
    // the file as it was, read as it is.
    const DWORD err = ConvertHistoryToUtf8(path, loaded.Bytes(), keptForm);
    if (err) {
      keptForm.clear();
      ReportSystemError(err, "LoadHistory");
    } else {
      file = FileHandle(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
      if (file.Valid()) {
        outcome = ReadHistoryFile(file.Get(), loaded, ~0ull);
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
    // The next save appends to the file just read, unless it was read only in part.
    KnownFile known;
    known.valid = outcome == ReadOutcome::Read && !uncut &&
                  FileSizeAndTime(disk.Path(), known.state.size, known.state.lastWrite) &&
                  known.state.size == History.Bytes().size();
    if (known.valid) {
      const std::string_view bytes = History.Bytes();
      known.tail = std::string(bytes.substr(bytes.size() - std::min(bytes.size(), TailCheckBytes)));
    }
    Writer().Know(path, known);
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
  if (repair.way == RepairWay::Cut || repair.way == RepairWay::Failed) {
    if (!disk.TornFile().empty()) TellTornFile(disk.TornFile());
    if (repair.error) ReportSystemError(repair.error, "LoadHistory");
  } else if (repair.way == RepairWay::NotKept) {
    TellTornTailStays(disk.Path(), repair);
  }
  if (!keptForm.empty()) TellConvertedHistory(keptForm);
  TellLeftAlone();
  return outside.has_value();
}

// On the window's thread, once the writer has held a save back because another program had
// written the file: the file is read again and the program's change made on top, and the
// window is told to show the history as it now stands.
void MergeOutsideChange() {
  if (!Writer().HoldsOutsideChange()) return;
  if (LoadHistoryFile() && MainDialog) SendMessageW(MainDialog, WM_HistoryReloaded, 0, 0);
}

}  // namespace

void LoadHistory() {
  Trace("LOADHISTORY");
  LoadHistoryFile();
}

void WaitForHistoryWrites() {
  Writer().WaitUntilIdle();
}

void EndHistoryWrites() {
  // A save that another program's write held back is made on top of theirs first.
  if (Writer().HoldsOutsideChange()) LoadHistoryFile();
  Writer().End();
}

void SaveHistory() {
  Trace("SAVEHISTORY");
  if (!KeepUnreadFile("SaveHistory")) return;
  // Through the writer like every save, after those handed to it before.
  const DWORD err = Writer().WaitFor(Writer().Submit(TakeWriteJob(), nullptr));
  if (err == FileChangedByOther)
    MergeOutsideChange();
  else if (err)
    ReportSystemError(err, "SaveHistory");
  TellLeftAlone();
}

void SaveHistoryLater() {
  Trace("SAVEHISTORY");
  if (!MainDialog) {
    SaveHistory();
    return;
  }
  if (!KeepUnreadFile("SaveHistory")) return;
  Writer().Submit(TakeWriteJob(), MainDialog);
}

void SetHistoryWritePauseForTesting(std::function<void()> pause) {
  Writer().SetPause(std::move(pause));
}

void AbandonHistoryWritesForTesting() {
  Writer().Abandon();
}

void OnHistoryWritten(unsigned long error) {
  if (error == FileChangedByOther)
    MergeOutsideChange();
  else if (error)
    ReportSystemError(error, "SaveHistory");
  TellLeftAlone();
}

bool AppendCapture() {
  Trace("APPENDCAPTURE");
  try {
    std::wstring clip;
    if (!ReadClipboardText(clip)) return false;
    return AppendCapturedText(std::move(clip), CurrentStamp());
  } catch (const std::bad_alloc&) {
    ReportError(ErrOutOfMemory, "AppendCapture");
  }
  return false;
}

bool AppendCapturedText(std::wstring clip, const std::wstring& stamp) {
  bool emptied = false;
  try {
    std::string text = AnsiFromWide(clip);
    clip = std::wstring();
    if (text.empty()) return false;
    if (static_cast<long long>(text.size()) < Settings.MinTextLength) return false;
    if (Settings.TextWrap)
      text = AnsiFromWide(WrapTextWide(JoinLines(WideFromAnsi(text)), Settings.WrapLineLength));
    if (!FileExists(HistoryPath())) emptied = ResetHistory();
    std::string record = AnsiFromWide(stamp);
    record += AnsiFromWide(RuleLine);
    record += text;
    text = std::string();
    History.Append(record);
    SetText(Settings.LastDateTime, stamp);
  } catch (const std::bad_alloc&) {
    ReportError(ErrOutOfMemory, "AppendCapture");
  }
  return emptied;
}

bool ResetHistory() {
  Trace("RESETHISTORY");
  if (!KeepUnreadFile("ResetHistory")) return false;
  // Nothing may run between the wait and the truncation: no save is then writing the file.
  WaitForHistoryWrites();
  const std::wstring path = HistoryPath();
  {
    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
      // A file that cannot be emptied keeps its records, and so does memory.
      ReportSystemError(GetLastError(), "ResetHistory");
      return false;
    }
  }
  HistoryDisk(path, false).RemoveIntent();
  History.Clear();
  Writer().Know(path, KnownFile{});
  return true;
}

}  // namespace scrapkeep
