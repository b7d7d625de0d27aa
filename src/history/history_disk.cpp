#include "history/history_disk.h"

#include <algorithm>
#include <atomic>

#include "platform/file_io.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "platform/win.h"

namespace scrapkeep {

namespace {

std::atomic<std::size_t> AppendPiece{0};
std::atomic<unsigned long> AppendPause{0};

// The intent record is small: anything larger is not one of the program's.
constexpr std::uint64_t MaxIntentBytes = 4096;

}  // namespace

void SetAppendPieceForTesting(std::size_t bytes, unsigned long pauseMs) {
  AppendPiece = bytes;
  AppendPause = pauseMs;
}

std::wstring IntentPathOf(const std::wstring& path) {
  return FinalTarget(path) + L".append";
}

HistoryDisk::HistoryDisk(const std::wstring& path, bool keepTorn)
    : path_(FinalTarget(path)), intent_(path_ + L".append"), keepTorn_(keepTorn) {}

bool HistoryDisk::State(FileState& out) {
  return FileSizeAndTime(path_, out.size, out.lastWrite);
}

unsigned long HistoryDisk::Read(std::uint64_t offset, std::size_t size, std::string& out) {
  return ReadFileRange(path_, offset, size, out);
}

unsigned long HistoryDisk::Append(const FileState& expected, std::string_view bytes) {
  const std::size_t piece = AppendPiece;
  if (!piece)
    return AppendToFile(path_, expected.size, &expected.lastWrite, bytes.data(), bytes.size(),
                        FileChangedByOther);
  for (std::size_t done = 0; done < bytes.size(); done += piece) {
    const std::size_t n = std::min(piece, bytes.size() - done);
    const DWORD err =
        AppendToFile(path_, expected.size + done, done ? nullptr : &expected.lastWrite,
                     bytes.data() + done, n, FileChangedByOther);
    if (err) return err;
    Sleep(AppendPause);
  }
  return 0;
}

unsigned long HistoryDisk::Truncate(std::uint64_t size) {
  return TruncateFile(path_, size);
}

unsigned long HistoryDisk::Replace(std::string_view bytes) {
  return SaveFileAtomically(path_, bytes.data(), bytes.size());
}

// Writes bytes into the intent file at `at`, made when create says so; a whole file's bytes
// cut off anything after them (a file of another form). Flushes them when asked; otherwise keeps
// the file open for FlushIntent.
unsigned long HistoryDisk::WriteFrames(std::uint64_t at, std::string_view bytes, bool create,
                                       bool flush) {
  unflushed_ = FileHandle();
  FileHandle file(CreateFileW(intent_.c_str(), GENERIC_WRITE, 0, nullptr,
                              create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
  if (!file.Valid()) return GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
  LARGE_INTEGER offset{}, size{};
  offset.QuadPart = static_cast<LONGLONG>(at);
  if (!SetFilePointerEx(file.Get(), offset, nullptr, FILE_BEGIN) ||
      !WriteAllBytes(file.Get(), std::string(bytes)) || !GetFileSizeEx(file.Get(), &size) ||
      (at == 0 && bytes.size() >= IntentFileBytes &&
       static_cast<std::uint64_t>(size.QuadPart) > bytes.size() && !SetEndOfFile(file.Get())) ||
      (flush && !FlushFileBuffers(file.Get())))
    return GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
  if (!flush) {
    unflushed_ = std::move(file);
    return 0;
  }
  if (!file.Close()) return GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
  return 0;
}

unsigned long HistoryDisk::WriteIntent(std::uint64_t at, std::string_view bytes, bool flush) {
  return WriteFrames(at, bytes, true, flush);
}

unsigned long HistoryDisk::FlushIntent() {
  FileHandle file = std::move(unflushed_);
  if (!file.Valid())
    file = FileHandle(CreateFileW(intent_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid() || !FlushFileBuffers(file.Get()) || !file.Close())
    return GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
  return 0;
}

bool HistoryDisk::ReadIntent(std::string& out) {
  unflushed_ = FileHandle();  // opened without sharing: closed before the file is read
  std::uint64_t size = 0, time = 0;
  if (!FileSizeAndTime(intent_, size, time)) return false;
  if (size > MaxIntentBytes) size = MaxIntentBytes + 1;  // read enough to see it is no record
  out.clear();
  // An unreadable file reads as no record of the program's: it is dropped.
  ReadFileRange(intent_, 0, static_cast<std::size_t>(size), out);
  return true;
}

void HistoryDisk::ClearIntent() {
  WriteFrames(0, ClearedIntentFile(), false, false);
  unflushed_ = FileHandle();
}

unsigned long HistoryDisk::ClearIntentDurably() {
  // No file there (or a folder of that name) holds no record.
  std::uint64_t size = 0, time = 0;
  if (!FileSizeAndTime(intent_, size, time)) return 0;
  const DWORD err = WriteFrames(0, ClearedIntentFile(), false, true);
  return err == ERROR_FILE_NOT_FOUND ? 0 : err;
}

void HistoryDisk::RemoveClearedIntent() {
  std::string record;
  if (!ReadIntentRecord(*this, record)) DeleteFileW(intent_.c_str());
}

void HistoryDisk::RemoveIntent() {
  unflushed_ = FileHandle();
  DeleteFileW(intent_.c_str());
}

unsigned long HistoryDisk::KeepAside(std::string_view bytes) {
  if (!keepTorn_) return 0;
  DWORD err = 0;
  for (int i = 1; i < 1000; ++i) {
    const std::wstring name = path_ + L".torn" + (i == 1 ? L"" : std::to_wstring(i));
    err = WriteFileDurably(name, std::string(bytes), true);
    if (err == 0) {
      torn_ = name;
      return 0;
    }
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) break;
  }
  return err;
}

}  // namespace scrapkeep
