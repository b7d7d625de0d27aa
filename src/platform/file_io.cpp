#include "platform/file_io.h"

#include <algorithm>
#include <vector>

#include "platform/handles.h"

namespace scrapkeep {

namespace {

// The last error, never 0: a call that failed without saying why still fails.
DWORD LastErrorOr(DWORD fallback) {
  const DWORD err = GetLastError();
  return err ? err : fallback;
}

// The path of the file that path finally names, through every symbolic link on the way; path
// itself when it names nothing yet (the save then creates it).
std::wstring FinalTarget(const std::wstring& path) {
  FileHandle file(CreateFileW(path.c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.Valid()) return path;
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n =
        GetFinalPathNameByHandleW(file.Get(), buf.data(), static_cast<DWORD>(buf.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return path;
    if (n < buf.size()) return std::wstring(buf.data(), n);
    buf.resize(n + 1);
  }
}

// Replaces target by source in one rename. Scanners and indexers may hold the target for a
// moment, so access and sharing failures are retried briefly.
DWORD ReplaceByRename(const std::wstring& source, const std::wstring& target) {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return 0;
    const DWORD err = LastErrorOr(ERROR_WRITE_FAULT);
    if ((err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION) || attempt >= 10) return err;
    Sleep(20);
  }
}

}  // namespace

bool WriteAllBytes(HANDLE file, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 24));
    DWORD written = 0;
    if (!WriteFile(file, data + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

bool WriteAllBytes(HANDLE file, const std::string& bytes) {
  return WriteAllBytes(file, bytes.data(), bytes.size());
}

DWORD SaveFileAtomically(const std::wstring& path, const char* data, std::size_t size) {
  const std::wstring target = FinalTarget(path);
  // The rename would replace a read-only file on some platforms: refuse it here, as Windows does.
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return ERROR_ACCESS_DENIED;
  const std::wstring temp = target + L".new";
  DWORD err = 0;
  {
    FileHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return LastErrorOr(ERROR_WRITE_FAULT);
    if (!WriteAllBytes(file.Get(), data, size) || !FlushFileBuffers(file.Get()))
      err = LastErrorOr(ERROR_WRITE_FAULT);
    if (!file.Close() && !err) err = LastErrorOr(ERROR_WRITE_FAULT);
  }
  if (!err) err = ReplaceByRename(temp, target);
  if (err) DeleteFileW(temp.c_str());
  return err;
}

}  // namespace scrapkeep
