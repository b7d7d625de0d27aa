// The history's globals, the names of its files, the record accessors, and the reset.
#include "history/history_store.h"

#include "app/trace.h"
#include "history/beside_files.h"
#include "history/history_disk.h"
#include "history/history_store_parts.h"
#include "platform/error_report.h"
#include "platform/file_io.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/win.h"
#include "settings/settings_file.h"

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

bool UnreadIsTornTail = false;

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
    if (FileExists(keep)) {
      NotePassedOver(keep);
      continue;
    }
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
    NotePassedOver(keep);  // a folder, or a link that leads nowhere
  }
  ReportSystemError(GetLastError(), procedure);
  return false;
}

bool ResetHistory(bool onlyWhenGone) {
  Trace("RESETHISTORY");
  if (!KeepUnreadFile("ResetHistory")) return false;
  // Nothing may run between the wait and the truncation: no save is then writing the file.
  WaitForHistoryWrites();
  const std::wstring path = HistoryPath();
  {
    FileHandle file;
    if (onlyWhenGone) {
      file = FileHandle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
      // Put back by another program since it was found gone: theirs stands, and the capture
      // goes on top of it as on top of any change of theirs.
      if (!file.Valid() && FileExists(path)) return false;
    }
    if (!file.Valid())
      file = FileHandle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
      // A file that cannot be emptied keeps its records, and so does memory.
      ReportSystemError(GetLastError(), "ResetHistory");
      return false;
    }
  }
  HistoryDisk(path, false).RemoveIntent();
  History.Clear();
  // Made anew: a copy of the file that was there, put back later, gets every record of
  // memory's from now on on top.
  KnownFile emptied;
  emptied.madeFrom = 0;
  KnowHistoryFile(path, emptied);
  return true;
}

}  // namespace scrapkeep
