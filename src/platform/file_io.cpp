#include "platform/file_io.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/handles.h"

namespace scrapkeep {

namespace {

// The last error, never 0: a call that failed without saying why still fails.
DWORD LastErrorOr(DWORD fallback) {
  // Call this straight after the failed call, since later system calls may overwrite the value. In
  // a return statement it runs before the local handles are destroyed.
  const DWORD err = GetLastError();
  return err ? err : fallback;
}

}  // namespace

bool RenameWorthRetrying(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

std::wstring FinalTarget(const std::wstring& path) {
  // Access 0 asks for no right to the contents, and the backup flag lets a folder be opened too.
  // Opening follows links, so the name found is that of the file behind them; a path that cannot
  // be opened comes back unchanged.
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
    // On success n leaves out the terminator and is below the buffer size; otherwise it is the
    // size needed. A name of 300 characters returns 301 for the first 260, the buffer grows to
    // 302, and the next call returns 300.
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
    // Attempts 0 to 10 make at most eleven tries with ten pauses of 20 ms, so a lasting refusal
    // holds the calling thread for about 200 ms or more.
    if (!RenameWorthRetrying(err) || attempt >= 10) return err;
    Sleep(20);
  }
}

namespace {

bool SameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring FinalPathOf(HANDLE file) {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(file, buf.data(), static_cast<DWORD>(buf.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    if (n < buf.size()) return std::wstring(buf.data(), n);
    buf.resize(n + 1);
  }
}

// Whether the file held open is the one its name names in the folder's final place, or one
// that a link at the end of the name leads to. (Wine follows a link to a file even when asked
// not to, and shows it as a plain file: only the final path tells.)
bool NameLeadsElsewhere(HANDLE file, const std::wstring& path) {
  const std::wstring final = FinalPathOf(file);
  if (final.empty() || SameName(final, path)) return false;
  std::vector<wchar_t> full(MAX_PATH);
  wchar_t* leaf = nullptr;
  for (;;) {
    const DWORD n =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), &leaf);
    if (n == 0 || !leaf) return false;
    if (n < full.size()) break;
    full.resize(n + 1);
  }
  const std::wstring name(leaf);
  std::wstring folder(full.data(), leaf);
  std::wstring expected = FinalTarget(folder);
  if (!expected.empty() && expected.back() != L'\\') expected += L'\\';
  return !SameName(final, expected + name);
}

}  // namespace

bool FileInformation(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard))
    return false;
  const auto time = [](const LARGE_INTEGER& t) {
    FILETIME out{};
    out.dwLowDateTime = static_cast<DWORD>(t.QuadPart);
    out.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(t.QuadPart) >> 32);
    return out;
  };
  info = BY_HANDLE_FILE_INFORMATION{};
  info.dwFileAttributes = basic.FileAttributes;
  info.ftCreationTime = time(basic.CreationTime);
  info.ftLastAccessTime = time(basic.LastAccessTime);
  info.ftLastWriteTime = time(basic.LastWriteTime);
  info.nFileSizeLow = static_cast<DWORD>(standard.EndOfFile.QuadPart);
  info.nFileSizeHigh =
      static_cast<DWORD>(static_cast<unsigned long long>(standard.EndOfFile.QuadPart) >> 32);
  info.nNumberOfLinks = standard.NumberOfLinks;
  return true;
}

NameHolds LookAtOpenFile(HANDLE file, const std::wstring& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!FileInformation(file, info)) return NameHolds::Busy;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return NameHolds::Link;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return NameHolds::Folder;
  if (NameLeadsElsewhere(file, path)) return NameHolds::Link;
  if (info.nNumberOfLinks > 1) return NameHolds::HardLink;
  return NameHolds::PlainFile;
}

NameHolds LookAtName(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = GetLastError();
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? NameHolds::Nothing
                                                                      : NameHolds::Busy;
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return NameHolds::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return NameHolds::Folder;
  // No access asked: another program's open without sharing does not keep this one out.
  FileHandle file(CreateFileW(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.Valid()) return NameHolds::Busy;
  return LookAtOpenFile(file.Get(), path);
}

bool WriteAllBytes(HANDLE file, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    // WriteFile takes a 32-bit count, so larger data goes in pieces of at most 16 MiB: 40 MiB is
    // written as 16, 16 and 8.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 24));
    DWORD written = 0;
    // A write that succeeds with no bytes would repeat forever, so it counts as a failure.
    if (!WriteFile(file, data + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

bool FileSizeAndTime(const std::wstring& path, std::uint64_t& size, std::uint64_t& lastWrite) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // A folder counts as no file. On false, size and lastWrite keep their old values.
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  size = (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  lastWrite = (std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) |
              data.ftLastWriteTime.dwLowDateTime;
  return true;
}

DWORD ReadFileRange(const std::wstring& path, std::uint64_t offset, std::size_t size,
                    std::string& out, bool othersWriting) {
  const DWORD share =
      othersWriting ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ;
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return LastErrorOr(ERROR_READ_FAULT);
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN)) return LastErrorOr(ERROR_READ_FAULT);
  out.assign(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 24));
    DWORD got = 0;
    if (!ReadFile(file.Get(), out.data() + done, chunk, &got, nullptr))
      return LastErrorOr(ERROR_READ_FAULT);
    if (got == 0) return ERROR_HANDLE_EOF;
    done += got;
  }
  return 0;
}

DWORD AppendToFile(const std::wstring& path, std::uint64_t at, const std::uint64_t* lastWrite,
                   const char* data, std::size_t size, DWORD differs, std::uint64_t* sizeAfter,
                   std::uint64_t* timeAfter) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return ERROR_ACCESS_DENIED;
  FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return LastErrorOr(ERROR_WRITE_FAULT);
  // Looked at under the handle that no one else can write through: someone else wrote the file
  // since the save looked at it, and no byte of it is touched.
  BY_HANDLE_FILE_INFORMATION info{};
  if (!FileInformation(file.Get(), info)) return LastErrorOr(ERROR_WRITE_FAULT);
  const std::uint64_t length = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  const std::uint64_t written = (std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                info.ftLastWriteTime.dwLowDateTime;
  if (length != at || (lastWrite && written != *lastWrite)) return differs;
  // At the size just looked at, not at the end: a program that appends without regard for the
  // share mode (one outside Windows) may have moved the end since, and the bytes must lie where
  // the intent record says. The size is looked at once more right before the first write,
  // with the quickest call there is: an append of theirs in between would be overwritten, and
  // no call of the platform closes that moment (see the README).
  LARGE_INTEGER now{};
  if (!GetFileSizeEx(file.Get(), &now)) return LastErrorOr(ERROR_WRITE_FAULT);
  if (static_cast<std::uint64_t>(now.QuadPart) != at) return differs;
  for (std::size_t done = 0; done < size;) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 24));
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(at + done);
    place.OffsetHigh = static_cast<DWORD>((at + done) >> 32);
    DWORD put = 0;
    if (!WriteFile(file.Get(), data + done, chunk, &put, &place) || put == 0)
      return LastErrorOr(ERROR_WRITE_FAULT);
    done += put;
  }
  if (sizeAfter || timeAfter) {
    if (!FileInformation(file.Get(), info)) return LastErrorOr(ERROR_WRITE_FAULT);
    if (sizeAfter) *sizeAfter = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (timeAfter)
      *timeAfter = (std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
                   info.ftLastWriteTime.dwLowDateTime;
  }
  if (!FlushFileBuffers(file.Get())) return LastErrorOr(ERROR_WRITE_FAULT);
  if (!file.Close()) return LastErrorOr(ERROR_WRITE_FAULT);
  return 0;
}

DWORD TruncateFile(const std::wstring& path, std::uint64_t size) {
  // As Windows refuses it; Wine lets an administrator write a read-only file.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return ERROR_ACCESS_DENIED;
  FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return LastErrorOr(ERROR_WRITE_FAULT);
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) || !SetEndOfFile(file.Get()) ||
      !FlushFileBuffers(file.Get()))
    return LastErrorOr(ERROR_WRITE_FAULT);
  if (!file.Close()) return LastErrorOr(ERROR_WRITE_FAULT);
  return 0;
}

DWORD WriteFileDurably(const std::wstring& path, const std::string& bytes, bool createNew) {
  DWORD err = 0;
  {
    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                createNew ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
    // This returns before the delete below: with createNew, a file that already exists fails here
    // and is left alone.
    if (!file.Valid()) return LastErrorOr(ERROR_WRITE_FAULT);
    if (!WriteAllBytes(file.Get(), bytes) || !FlushFileBuffers(file.Get()))
      err = LastErrorOr(ERROR_WRITE_FAULT);
    // Close runs even after a failed write, but the first error is the one kept.
    if (!file.Close() && !err) err = LastErrorOr(ERROR_WRITE_FAULT);
  }
  // The block above has closed the handle by now; it was opened without sharing, so the delete
  // would fail while it was open.
  if (err) DeleteFileW(path.c_str());
  return err;
}

bool WriteAllBytes(HANDLE file, const std::string& bytes) {
  return WriteAllBytes(file, bytes.data(), bytes.size());
}

std::wstring TemporaryName(const std::wstring& target, int n) {
  return target + L".new" + (n <= 1 ? L"" : std::to_wstring(n));
}

DWORD WriteTemporaryFile(const std::wstring& target, const char* data, std::size_t size,
                         PassedOverName passedOver, std::wstring& temp) {
  // A file made here and now: an existing one may be another name of someone's document, or a
  // link to one, and is never written through.
  FileHandle file;
  DWORD err = NoTemporaryNameFree;
  // Told only once another name is used, which is then what the save did.
  std::vector<std::pair<std::wstring, NameHolds>> passed;
  for (int n = 1; n <= TemporaryNames && !file.Valid(); ++n) {
    temp = TemporaryName(target, n);
    const NameHolds holds = LookAtName(temp);
    if (holds == NameHolds::PlainFile) DeleteFileW(temp.c_str());  // a save's leftover
    if (holds != NameHolds::Nothing && holds != NameHolds::PlainFile) {
      passed.emplace_back(temp, holds);
      continue;
    }
    file = FileHandle(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Valid()) break;
    // A name taken between the look and the make is passed over as well.
    const DWORD made = LastErrorOr(ERROR_WRITE_FAULT);
    if (made != ERROR_FILE_EXISTS && made != ERROR_ALREADY_EXISTS) err = made;
  }
  if (!file.Valid()) return err;
  if (passedOver)
    for (const auto& [name, holds] : passed) passedOver(name, holds);
  err = 0;
  if (!WriteAllBytes(file.Get(), data, size) || !FlushFileBuffers(file.Get()))
    err = LastErrorOr(ERROR_WRITE_FAULT);
  if (!file.Close() && !err) err = LastErrorOr(ERROR_WRITE_FAULT);
  if (err) DeleteFileW(temp.c_str());
  return err;
}

DWORD SaveFileAtomically(const std::wstring& path, const char* data, std::size_t size,
                         PassedOverName passedOver) {
  const std::wstring target = FinalTarget(path);
  // The rename would replace a read-only file on some platforms: refuse it here, as Windows does.
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return ERROR_ACCESS_DENIED;
  std::wstring temp;
  DWORD err = WriteTemporaryFile(target, data, size, passedOver, temp);
  if (err) return err;
  err = ReplaceByRename(temp, target);
  if (err) DeleteFileW(temp.c_str());
  return err;
}

DWORD RenameToFreeName(const std::wstring& source, const std::wstring& target) {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
    const DWORD err = LastErrorOr(ERROR_WRITE_FAULT);
    if (!RenameWorthRetrying(err) || attempt >= 10) return err;
    Sleep(20);
  }
}

}  // namespace scrapkeep
