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

// Writes a frame over the start of the intent file, made when create says so, and cuts off
// anything after it (a file of another form); flushes it when asked.
unsigned long HistoryDisk::WriteFrame(const std::string& frame, bool create, bool flush) {
  FileHandle file(CreateFileW(intent_.c_str(), GENERIC_WRITE, 0, nullptr,
                              create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
  if (!file.Valid()) return GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
  LARGE_INTEGER size{};
  if (!WriteAllBytes(file.Get(), frame) || !GetFileSizeEx(file.Get(), &size) ||
      (static_cast<std::uint64_t>(size.QuadPart) > frame.size() && !SetEndOfFile(file.Get())) ||
      (flush && !FlushFileBuffers(file.Get())) || !file.Close())
    return GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
  return 0;
}

unsigned long HistoryDisk::WriteIntent(std::string_view record) {
  return WriteFrame(FrameIntent(record), true, true);
}

bool HistoryDisk::ReadIntent(std::string& out) {
  std::uint64_t size = 0, time = 0;
  if (!FileSizeAndTime(intent_, size, time)) return false;
  if (size > MaxIntentBytes) size = MaxIntentBytes + 1;  // read enough to see it is no record
  out.clear();
  // An unreadable record counts as one that does not fit: it is dropped.
  ReadFileRange(intent_, 0, static_cast<std::size_t>(size), out);
  std::string record;
  switch (UnframeIntent(out, record)) {
    case FrameKind::Cleared:
      return false;
    case FrameKind::Record:
      out = std::move(record);
      return true;
    case FrameKind::Other:
      break;  // as it is: a record without a frame, or no record
  }
  return true;
}

void HistoryDisk::ClearIntent() {
  WriteFrame(ClearedIntentFrame(), false, false);
}

unsigned long HistoryDisk::ClearIntentDurably() {
  // No file there (or a folder of that name) holds no record.
  std::uint64_t size = 0, time = 0;
  if (!FileSizeAndTime(intent_, size, time)) return 0;
  const DWORD err = WriteFrame(ClearedIntentFrame(), false, true);
  return err == ERROR_FILE_NOT_FOUND ? 0 : err;
}

void HistoryDisk::RemoveClearedIntent() {
  std::string record;
  if (!ReadIntent(record)) DeleteFileW(intent_.c_str());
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
