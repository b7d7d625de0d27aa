#include "history/history_store.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "app/main_handles.h"
#include "app/trace.h"
#include "capture/clipboard_text.h"
#include "history/wrap.h"
#include "platform/error_report.h"
#include "platform/error_text.h"
#include "platform/file_io.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/win.h"
#include "settings/settings_file.h"
#include "view/history_list.h"

namespace scrapkeep {

HistoryBuffer History;
bool HistoryFileUnread = false;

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

// One save: the history's bytes, where they go, and whether the backup follows.
struct WriteJob {
  HistorySnapshot bytes;
  std::wstring path;
  std::wstring backup;
  bool backupDue = false;
};

DWORD RunWriteJob(const WriteJob& job) {
  // The file on disk is always either the complete old or the complete new history.
  if (const DWORD err = SaveFileAtomically(job.path, job.bytes.Data(), job.bytes.Size()))
    return err;
  if (job.backupDue && !CopyFileW(job.path.c_str(), job.backup.c_str(), FALSE))
    return GetLastError();
  return 0;
}

WriteJob CurrentWriteJob() {
  WriteJob job;
  job.bytes = History.Snapshot();
  job.path = HistoryPath();
  job.backup = BackupPath();
  job.backupDue = BackupDue(RecordCount(), Settings.BackupCount);
  return job;
}

// The thread that writes the history file for the captures, so that a long history's save does
// not keep the window from reading the next clipboard change. It writes finished snapshots in
// the order they were handed over; one not yet begun is replaced by a newer one, which holds
// everything it held. Its results come back as messages to the main window.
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

  void Submit(WriteJob job, HWND reportTo) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = std::move(job);
    reportTo_ = reportTo;
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    changed_.notify_all();
  }

  void WaitUntilIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ && !busy_; });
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
      const HWND reportTo = reportTo_;
      lock.unlock();
      const DWORD err = RunWriteJob(*job);
      job.reset();  // the snapshot's bytes are free for the history to change again
      lock.lock();
      busy_ = false;
      changed_.notify_all();
      if (reportTo) PostMessageW(reportTo, WM_HistoryWritten, err, 0);
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<WriteJob> pending_;
  bool busy_ = false;
  bool stop_ = false;
  HWND reportTo_ = nullptr;
  std::thread thread_;
};

HistoryWriter& Writer() {
  static HistoryWriter writer;
  return writer;
}

// Copies a history file that could not be read to a name of its own, so that the save that
// follows cannot destroy its records, and tells the user where they are. Returns false when
// they could not be kept safe.
bool KeepUnreadFile(const char* procedure) {
  if (!HistoryFileUnread) return true;
  const std::wstring path = HistoryPath();
  if (!FileExists(path)) {
    HistoryFileUnread = false;
    return true;
  }
  for (int i = 1; i < 1000; ++i) {
    const std::wstring keep = path + L".unread" + (i == 1 ? L"" : std::to_wstring(i));
    if (FileExists(keep)) continue;
    if (CopyFileW(path.c_str(), keep.c_str(), TRUE)) {
      HistoryFileUnread = false;
      const std::wstring text =
          L"The history file could not be read when it was loaded. "
          L"Its records are kept in\r\n" +
          keep;
      MessageBoxW(nullptr, text.c_str(), L"Scrapkeep", MB_OK | MB_ICONINFORMATION);
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  ReportSystemError(GetLastError(), procedure);
  return false;
}

enum class ReadOutcome { Read, Failed, NoRoom };

// Reads the whole file into a history of its own.
ReadOutcome ReadHistoryFile(HANDLE file, HistoryBuffer& into) {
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
  const unsigned long long bytes = static_cast<unsigned long long>(size.QuadPart);
  if (bytes > static_cast<unsigned long long>(PTRDIFF_MAX) - LoadSpare) return noRoom();
  char* out = nullptr;
  try {
    out = into.BeginLoad(static_cast<std::size_t>(bytes), LoadSpare);
  } catch (const std::bad_alloc&) {
    return noRoom();
  }
  std::size_t done = 0;
  while (done < bytes) {
    const DWORD chunk = static_cast<DWORD>(std::min<unsigned long long>(bytes - done, 1u << 24));
    DWORD got = 0;
    if (!ReadFile(file, out + done, chunk, &got, nullptr) || got == 0) {
      ReportSystemError(GetLastError() ? GetLastError() : ERROR_READ_FAULT, "LoadHistory");
      into.Clear();
      return ReadOutcome::Failed;
    }
    done += got;
  }
  try {
    into.FinishLoad(done);
  } catch (const std::bad_alloc&) {
    return noRoom();
  }
  return ReadOutcome::Read;
}

}  // namespace

void LoadHistory() {
  Trace("LOADHISTORY");
  WaitCursor wait;
  WaitForHistoryWrites();
  const std::wstring path = HistoryPath();
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid())
    file = FileHandle(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  // The file is read beside the history held now, which stays when there is no room for both.
  HistoryBuffer loaded;
  ReadOutcome outcome = ReadOutcome::Failed;
  if (!file.Valid()) {
    ReportSystemError(GetLastError(), "LoadHistory");
  } else {
    outcome = ReadHistoryFile(file.Get(), loaded);
    file.Close();
  }
  const bool readFailed = outcome != ReadOutcome::Read;
  // A file that could not be read still holds its records: guard them against the next save.
  HistoryFileUnread = readFailed && FileExists(path);
  // Without room for the file the history goes on with what it held; after any other failure
  // the read yields nothing.
  if (outcome == ReadOutcome::NoRoom) return;
  History = std::move(loaded);
  if (History.Bytes().empty()) SetStatusText(L"Items: 0");
}

void WaitForHistoryWrites() {
  Writer().WaitUntilIdle();
}

void SaveHistory() {
  Trace("SAVEHISTORY");
  WaitForHistoryWrites();
  if (!KeepUnreadFile("SaveHistory")) return;
  if (const DWORD err = RunWriteJob(CurrentWriteJob())) ReportSystemError(err, "SaveHistory");
}

void SaveHistoryLater() {
  Trace("SAVEHISTORY");
  if (!MainDialog) {
    SaveHistory();
    return;
  }
  if (HistoryFileUnread) {
    WaitForHistoryWrites();
    if (!KeepUnreadFile("SaveHistory")) return;
  }
  Writer().Submit(CurrentWriteJob(), MainDialog);
}

void OnHistoryWritten(unsigned long error) {
  if (error) ReportSystemError(error, "SaveHistory");
}

void AppendCapture() {
  Trace("APPENDCAPTURE");
  try {
    std::wstring clip;
    if (!ReadClipboardText(clip)) return;
    std::string text = AnsiFromWide(clip);
    clip = std::wstring();
    if (text.empty()) return;
    if (static_cast<long long>(text.size()) < Settings.MinTextLength) return;
    if (Settings.TextWrap)
      text = AnsiFromWide(WrapTextWide(JoinLines(WideFromAnsi(text)), Settings.WrapLineLength));
    if (!FileExists(HistoryPath())) ResetHistory();
    const std::wstring stamp = CurrentStamp();
    std::string record = AnsiFromWide(stamp);
    record += AnsiFromWide(RuleLine);
    record += text;
    text = std::string();
    History.Append(record);
    SetText(Settings.LastDateTime, stamp);
  } catch (const std::bad_alloc&) {
    ReportError(ErrOutOfMemory, "AppendCapture");
  }
}

void ResetHistory() {
  Trace("RESETHISTORY");
  WaitForHistoryWrites();
  if (KeepUnreadFile("ResetHistory")) {
    FileHandle file(CreateFileW(HistoryPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) ReportSystemError(GetLastError(), "ResetHistory");
  }
  History.Clear();
  DeleteAllRows();
  SetStatusText(L"Items: 0");
}

}  // namespace scrapkeep
