#include "history/history_store.h"

#include <vector>

#include "capture/clipboard_text.h"
#include "history/wrap.h"
#include "mainwindow/trace.h"
#include "platform/error_report.h"
#include "platform/file_io.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/win.h"
#include "settings/settings_file.h"
#include "view/history_list.h"

namespace scrapkeep {

HistoryList History{std::wstring()};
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

std::string WrapText(std::string_view text, int width) {
  return AnsiFromWide(WrapTextWide(WideFromAnsi(text), width));
}

namespace {

// Replaces target by source in one rename. Scanners and indexers may hold the target for a
// moment, so access and sharing failures are retried briefly.
bool ReplaceByRename(const std::wstring& source, const std::wstring& target) {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    const DWORD err = GetLastError();
    if ((err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION) || attempt >= 10) {
      SetLastError(err);
      return false;
    }
    Sleep(20);
  }
}

// Copies a history file that could not be read to a name of its own, so that the save that
// follows cannot destroy its records. Returns false when they could not be kept safe.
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
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  ReportSystemError(GetLastError(), procedure);
  return false;
}

}  // namespace

void LoadHistory() {
  Trace("LOADHISTORY");
  WaitCursor wait;
  const std::wstring path = HistoryPath();
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid())
    file = FileHandle(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  std::string bytes;
  bool readFailed = false;
  if (!file.Valid()) {
    readFailed = true;
    ReportSystemError(GetLastError(), "LoadHistory");
  } else {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size)) {
      readFailed = true;
      ReportSystemError(GetLastError(), "LoadHistory");
    } else if (size.QuadPart > 0) {
      bytes.resize(static_cast<std::size_t>(size.QuadPart));
      std::size_t done = 0;
      while (done < bytes.size()) {
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 24));
        DWORD got = 0;
        if (!ReadFile(file.Get(), bytes.data() + done, chunk, &got, nullptr) || got == 0) {
          readFailed = true;
          ReportSystemError(GetLastError() ? GetLastError() : ERROR_READ_FAULT, "LoadHistory");
          bytes.clear();
          break;
        }
        done += got;
      }
    }
    file.Close();
  }
  // A file that could not be read still holds its records: guard them against the next save.
  HistoryFileUnread = readFailed && FileExists(path);
  if (bytes.empty()) {
    History.assign(1, std::wstring());
    SetStatusText(L"Items: 0");
    return;
  }
  History = SplitHistory(WideFromAnsi(bytes));
}

void SaveHistory() {
  Trace("SAVEHISTORY");
  if (!KeepUnreadFile("SaveHistory")) return;
  const std::wstring path = HistoryPath();
  const std::string bytes = AnsiFromWide(JoinHistory(History));
  // The new bytes go to a file beside the history and replace it in one rename, so the file on
  // disk is always either the complete old or the complete new history.
  const std::wstring temp = path + L".new";
  bool ok = false;
  {
    FileHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    ok = file.Valid() && WriteAllBytes(file.Get(), bytes) && FlushFileBuffers(file.Get()) != 0;
    DWORD err = GetLastError();
    if (!file.Close() && ok) {
      ok = false;
      err = GetLastError();
    }
    SetLastError(err);
  }
  if (ok) ok = ReplaceByRename(temp, path);
  if (!ok) {
    const DWORD err = GetLastError();
    DeleteFileW(temp.c_str());
    ReportSystemError(err, "SaveHistory");
    return;
  }
  if (BackupDue(RecordCount(), Settings.BackupCount)) {
    if (!CopyFileW(path.c_str(), BackupPath().c_str(), FALSE))
      ReportSystemError(GetLastError(), "SaveHistory");
  }
}

void AppendCapture() {
  Trace("APPENDCAPTURE");
  std::wstring clip;
  if (!ReadClipboardText(clip)) return;
  std::string text = AnsiFromWide(clip);
  if (text.empty()) return;
  if (static_cast<long long>(text.size()) < Settings.MinTextLength) return;
  if (Settings.TextWrap)
    text = AnsiFromWide(WrapTextWide(JoinLines(WideFromAnsi(text)), Settings.WrapLineLength));
  if (!FileExists(HistoryPath())) ResetHistory();
  const std::wstring stamp = CurrentStamp();
  SetText(Settings.LastDateTime, stamp);
  History.push_back(MakeRecord(stamp, WideFromAnsi(text)));
}

void ResetHistory() {
  Trace("RESETHISTORY");
  if (KeepUnreadFile("ResetHistory")) {
    FileHandle file(CreateFileW(HistoryPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) ReportSystemError(GetLastError(), "ResetHistory");
  }
  History.assign(1, std::wstring());
  DeleteAllRows();
  SetStatusText(L"Items: 0");
}

}  // namespace scrapkeep
