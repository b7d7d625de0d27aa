#include "history/history_copy.h"

#include "history/history_store.h"
#include "platform/error_report.h"
#include "platform/win.h"
#include "settings/settings_file.h"

namespace scrapkeep {

std::wstring HistoryCopyFile;

namespace {

// The full path that a name stands for: trailing dots and blanks of its last part are dropped
// on the way, as the platform does when it opens the name.
std::wstring FullPath(const std::wstring& name) {
  const DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (n == 0) return name;
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(name.c_str(), n, full.data(), nullptr);
  full.resize(got < n ? got : 0);
  return full.empty() ? name : full;
}

bool NamesSameFile(const std::wstring& a, const std::wstring& b) {
  const std::wstring fa = FullPath(a);
  const std::wstring fb = FullPath(b);
  return CompareStringOrdinal(fa.c_str(), static_cast<int>(fa.size()), fb.c_str(),
                              static_cast<int>(fb.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

// The history file's name followed once more by its extension. When that names the history
// file itself (a name without an extension) or its backup, ".txt" follows as well: the copy
// that the shell opens never is, nor overwrites, either of them.
void ComputeHistoryCopyFile() {
  const std::wstring file = Settings.HistoryFile;
  const std::size_t dot = file.find_last_of(L'.');
  const std::size_t sep = file.find_last_of(L"\\:");
  std::wstring ext;
  if (dot != std::wstring::npos && (sep == std::wstring::npos || dot > sep)) ext = file.substr(dot);
  HistoryCopyFile = file + ext;
  if (NamesSameFile(HistoryCopyFile, file) || NamesSameFile(HistoryCopyFile, BackupPath()))
    HistoryCopyFile += L".txt";
}

void WriteHistoryCopy() {
  WaitForHistoryWrites();
  if (!CopyFileW(Settings.HistoryFile, HistoryCopyFile.c_str(), FALSE))
    ReportSystemError(GetLastError(), "DLGPROC");
}

}  // namespace scrapkeep
