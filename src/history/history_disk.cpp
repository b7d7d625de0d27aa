#include "history/history_disk.h"

#include "history/beside_files.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "platform/file_io.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "history/history_format.h"
#include "history/history_store_parts.h"
#include "platform/win.h"

namespace scrapkeep {

namespace {

std::atomic<std::size_t> AppendPiece{0};
std::function<void(SaveMoment, const std::wstring&)> OtherWriter;
std::atomic<unsigned long> AppendPause{0};

// The intent records are small: a file larger than every copy's slots is not one of the program's.
constexpr std::uint64_t MaxIntentBytes = IntentSlotsFileBytes;

// Every record the program writes begins so.
constexpr std::string_view RecordStart = "Scrapkeep append\r\n";

// Whether the bytes are what the program writes into an intent file, or what it leaves there
// when it is cut off while writing: the one unframed record of earlier versions, or frames each
// cleared or beginning as a record does, in a file no longer than both files' frames.
bool IntentFileForm(std::string_view bytes) {
  if (bytes.size() > IntentSlotsFileBytes) return false;
  if (ParseIntent(bytes)) return true;
  for (std::size_t at = 0; at < bytes.size(); at += IntentFrameBytes) {
    const std::string_view frame = bytes.substr(at, IntentFrameBytes);
    const bool cleared = frame.find_first_not_of('\0') == std::string_view::npos;
    const std::string_view start = frame.substr(0, RecordStart.size());
    if (!cleared && start != RecordStart.substr(0, start.size())) return false;
  }
  return true;
}

// The last-write time that marks the records of an intent file void: a save set it because it
// could not clear them (the file was held open by another program) and replaced the file they
// describe. Any write of the file moves the time on. Two days wide, so that a file system that
// keeps local times (FAT) still shows it across a change of the time zone; 1990-01-01 UTC on.
constexpr std::uint64_t VoidMarkFrom = 122756256000000000ull;
constexpr std::uint64_t VoidMarkTo = VoidMarkFrom + 2ull * 86400 * 10000000;

std::uint64_t TimeOf(const FILETIME& t) {
  return (std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

bool VoidMarked(HANDLE file) {
  FILETIME written{};
  if (!GetFileTime(file, nullptr, nullptr, &written)) return false;
  const std::uint64_t t = TimeOf(written);
  return t >= VoidMarkFrom && t < VoidMarkTo;
}

// Reads the whole file through the handle, up to one byte more than limit.
bool ReadSome(HANDLE file, std::uint64_t limit, std::string& out) {
  out.assign(static_cast<std::size_t>(limit) + 1, '\0');
  std::size_t done = 0;
  while (done < out.size()) {
    DWORD got = 0;
    if (!ReadFile(file, out.data() + done, static_cast<DWORD>(out.size() - done), &got, nullptr))
      return false;
    if (got == 0) break;
    done += got;
  }
  out.resize(done);
  return true;
}

// A copy proves that it runs by a lock on one byte for its slot, far past the end of the
// intent file, held through a handle of its own for as long as it may have records there; the
// system drops the lock when the process ends, however it ends. Under Wine the lock reaches
// the file system (so it holds between two prefixes) only through a handle that may write.
constexpr std::uint64_t SlotLockFrom = std::uint64_t{1} << 40;

bool LockSlot(HANDLE file, std::uint32_t slot) {
  OVERLAPPED at{};
  const std::uint64_t offset = SlotLockFrom + slot;
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

void UnlockSlot(HANDLE file, std::uint32_t slot) {
  OVERLAPPED at{};
  const std::uint64_t offset = SlotLockFrom + slot;
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  UnlockFileEx(file, 0, 1, 0, &at);
}

struct FileId {
  DWORD volume = 0, high = 0, low = 0;
  auto operator<=>(const FileId&) const = default;
};

bool IdOf(HANDLE file, FileId& out) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return false;
  out = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

// The intent file for its slots' locks, only when it is a plain file: never through a link.
FileHandle OpenForLocks(const std::wstring& path, DWORD disposition) {
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              disposition, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (file.Valid() && LookAtOpenFile(file.Get(), path) != NameHolds::PlainFile) return FileHandle();
  return file;
}

// The file the name leads to now.
bool IdOfNamed(const std::wstring& path, FileId& out) {
  FileHandle named(CreateFileW(path.c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return named.Valid() && IdOf(named.Get(), out);
}

// The slots this copy holds, by intent file: told apart by the file, not by its name, which
// one file can have in several forms.
struct SlotClaim {
  FileHandle lock;
  std::uint32_t slot = 0;
};
std::mutex ClaimsMutex;
std::map<FileId, SlotClaim>& Claims() {
  static std::map<FileId, SlotClaim> claims;
  return claims;
}

// This copy's slot in the intent file: the lowest one whose lock no other copy holds, claimed
// once the file is there (made, when `create` says so, as the first record's write would).
// Slot 0, unclaimed, where no lock can be had: the intent file as one copy alone uses it.
std::uint32_t OwnSlot(const std::wstring& path, bool create) {
  std::lock_guard<std::mutex> guard(ClaimsMutex);
  auto& claims = Claims();
  FileId id;
  if (IdOfNamed(path, id))
    if (const auto it = claims.find(id); it != claims.end()) return it->second.slot;
  for (int attempt = 0; attempt < 4; ++attempt) {
    FileHandle file = OpenForLocks(path, OPEN_EXISTING);
    if (!file.Valid()) {
      const DWORD err = GetLastError();
      if (!create || (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND)) return 0;
      file = OpenForLocks(path, CREATE_NEW);
      if (!file.Valid()) continue;
    }
    std::uint32_t slot = 0;
    while (slot < IntentSlots && !LockSlot(file.Get(), slot)) ++slot;
    if (slot == IntentSlots) return 0;
    // A copy that removed the file meanwhile found no lock on this slot: the claim is made
    // again on the file that now holds the name.
    FileId held, named;
    if (!IdOf(file.Get(), held) || !IdOfNamed(path, named) || !(held == named)) continue;
    // One claim a file: the name may have led here in another form before.
    if (const auto it = claims.find(held); it != claims.end()) return it->second.slot;
    claims[held] = SlotClaim{std::move(file), slot};
    return slot;
  }
  return 0;
}

// Lets go of the claim on the file held open.
void ForgetSlot(HANDLE file) {
  std::lock_guard<std::mutex> guard(ClaimsMutex);
  FileId id;
  if (IdOf(file, id)) Claims().erase(id);
}

// Drawn once per process: who writes this copy's records.
std::uint64_t OwnerNumber() {
  static const std::uint64_t number = [] {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    std::uint64_t x = (std::uint64_t(now.dwHighDateTime) << 32 | now.dwLowDateTime) ^
                      (std::uint64_t(GetCurrentProcessId()) << 40) ^
                      static_cast<std::uint64_t>(counter.QuadPart) ^
                      reinterpret_cast<std::uintptr_t>(&counter);
    // splitmix64's finaliser spreads the bits.
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x ? x : 1;
  }();
  return number;
}

}  // namespace

void LetGoOfIntentSlots() {
  std::lock_guard<std::mutex> guard(ClaimsMutex);
  Claims().clear();
}

void SetAppendPieceForTesting(std::size_t bytes, unsigned long pauseMs) {
  AppendPiece = bytes;
  AppendPause = pauseMs;
}

std::wstring IntentPathOf(const std::wstring& path) {
  return FinalTarget(path) + L".append";
}

HistoryDisk::HistoryDisk(const std::wstring& path, bool keepTorn)
    : path_(FinalTarget(path)),
      intent_(path_ + L".append"),
      part_(IntentPart::History),
      keepTorn_(keepTorn) {}

HistoryDisk::HistoryDisk(const std::wstring& backupPath, const std::wstring& historyPath)
    : path_(FinalTarget(backupPath)),
      intent_(IntentPathOf(historyPath)),
      part_(IntentPart::Backup),
      keepTorn_(false) {}

bool HistoryDisk::State(FileState& out) {
  return FileSizeAndTime(path_, out.size, out.lastWrite);
}

bool HistoryDisk::Clocks(SystemClocks& out) {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  out.now = ((std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime) / 10000;
  out.uptime = GetTickCount64();
  return true;
}

unsigned long HistoryDisk::Read(std::uint64_t offset, std::size_t size, std::string& out) {
  return ReadFileRange(path_, offset, size, out);
}

unsigned long HistoryDisk::Append(const FileState& expected, std::string_view bytes,
                                  FileState& after) {
  const std::size_t piece = AppendPiece;
  if (!piece) {
    const DWORD err = AppendToFile(path_, expected.size, &expected.lastWrite, bytes.data(),
                                   bytes.size(), FileChangedByOther, &after.size, &after.lastWrite);
    if (!err && OtherWriter) OtherWriter(SaveMoment::AfterAppend, path_);
    return err;
  }
  for (std::size_t done = 0; done < bytes.size(); done += piece) {
    const std::size_t n = std::min(piece, bytes.size() - done);
    const DWORD err =
        AppendToFile(path_, expected.size + done, done ? nullptr : &expected.lastWrite,
                     bytes.data() + done, n, FileChangedByOther, &after.size, &after.lastWrite);
    if (err) return err;
    Sleep(AppendPause);
  }
  return 0;
}

unsigned long HistoryDisk::Truncate(std::uint64_t size) {
  return TruncateFile(path_, size);
}

std::wstring SetAsideName(const std::wstring& path, int n) {
  return path + L".old" + (n == 1 ? L"" : std::to_wstring(n));
}

namespace {

// The first name of a kind beside the file that holds nothing (a name holding anything, a
// leftover too, is left alone); empty when none is free.
std::wstring FreeName(const std::wstring& path, std::wstring (*name)(const std::wstring&, int),
                      int names) {
  for (int n = 1; n <= names; ++n)
    if (LookAtName(name(path, n)) == NameHolds::Nothing) return name(path, n);
  return {};
}

std::wstring OtherName(const std::wstring& path, int n) {
  return path + L".other" + (n == 1 ? L"" : std::to_wstring(n));
}

// Adds the bytes of `from` after `offset` to the end of the temporary file.
DWORD AddToTemporary(const std::wstring& temp, const std::wstring& from, std::uint64_t offset,
                     std::uint64_t& added) {
  std::uint64_t size = 0, time = 0;
  if (!FileSizeAndTime(from, size, time)) return GetLastError() ? GetLastError() : ERROR_READ_FAULT;
  std::string theirs;
  if (size > offset)
    if (const DWORD err =
            ReadFileRange(from, offset, static_cast<std::size_t>(size - offset), theirs))
      return err;
  std::uint64_t end = 0;
  if (!FileSizeAndTime(temp, end, time)) return ERROR_FILE_NOT_FOUND;
  if (const DWORD err = AppendToFile(temp, end, nullptr, theirs.data(), theirs.size())) return err;
  added += theirs.size();
  return 0;
}

// Whether no program holds the file open (an exclusive open succeeds).
bool NobodyHolds(const std::wstring& path) {
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return file.Valid();
}

// What another program wrote into a file moved aside since the program left it as `was`, taken
// while nothing writes it: its state is looked at on both sides of the read, so that a write
// still landing through a handle opened before it was moved is never taken half. With
// waitForBytes, an empty file (one another program has just made) is given half a second for
// its bytes to come. `around` gets the bytes looked at; Changed when the file cannot be read.
Since SettledChange(const std::wstring& file, const KnownFile& was, FileState& now,
                    std::string* around = nullptr, bool waitForBytes = false) {
  constexpr int Looks = 100;
  for (int look = 1;; ++look) {
    FileState then;
    std::string bytes;
    if (!FileSizeAndTime(file, now.size, now.lastWrite) ||
        ReadFileRange(file, std::min(AroundFrom(was), now.size), AroundLength(was, now), bytes,
                      true) != 0 ||
        !FileSizeAndTime(file, then.size, then.lastWrite))
      return Since::Changed;
    const bool waiting = then != now || (waitForBytes && now.size == 0);
    if (!waiting || look == Looks) {
      const Since since = then != now ? Since::Changed : WhatChanged(was, now, bytes);
      if (around) *around = std::move(bytes);
      return since;
    }
    Sleep(5);
  }
}

// Appends bytes at the end of the file as it is now: records of another program, put on top of
// a new file that may have more of theirs after it already.
DWORD AppendAtEnd(const std::wstring& path, std::string_view bytes) {
  for (int attempt = 0;; ++attempt) {
    std::uint64_t size = 0, time = 0;
    if (!FileSizeAndTime(path, size, time)) return ERROR_FILE_NOT_FOUND;
    const DWORD err = AppendToFile(path, size, nullptr, bytes.data(), bytes.size(), ERROR_RETRY);
    if (err != ERROR_RETRY || attempt >= 20) return err;
  }
}

}  // namespace

bool RestoreSetAside(const std::wstring& path) {
  const std::wstring target = FinalTarget(path);
  std::uint64_t size = 0, time = 0;
  if (FileSizeAndTime(target, size, time) && size > 0) return false;
  if (LookAtName(target) != NameHolds::Nothing && LookAtName(target) != NameHolds::PlainFile)
    return false;
  for (int n = 1; n <= TemporaryNames; ++n) {
    const std::wstring aside = SetAsideName(target, n);
    if (LookAtName(aside) != NameHolds::PlainFile) continue;
    if (!FileSizeAndTime(aside, size, time) || size == 0) continue;
    return ReplaceByRename(aside, target) == 0;
  }
  return false;
}

void SetOtherWriterForTesting(std::function<void(SaveMoment, const std::wstring&)> write) {
  OtherWriter = std::move(write);
}

unsigned long HistoryDisk::ReplaceWhole(std::string_view bytes, const KnownFile* was,
                                        ReplaceOutcome& out) {
  out = ReplaceOutcome{};
  otherKept_.clear();
  // A new file takes the name's place: the file's other names keep what it held.
  if (part_ == IntentPart::History && LookAtName(path_) == NameHolds::HardLink)
    NoteOnce(path_ + L"|names",
             L"The history file\r\n" + UserPath(path_) +
                 L"\r\nhas other names too (hard links). A save that rewrites it whole (a "
                 L"delete, an edit) makes a new file under this name: from then on its other "
                 L"names keep the history as it was and no longer follow it.");
  const DWORD attributes = GetFileAttributesW(path_.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return ERROR_ACCESS_DENIED;
  std::wstring temp;
  if (const DWORD err =
          WriteTemporaryFile(path_, bytes.data(), bytes.size(), NoteTemporaryPassedOver, temp))
    return err;
  if (OtherWriter) OtherWriter(SaveMoment::DuringReplace, path_);
  const auto fail = [&](DWORD err) -> unsigned long {
    if (err) {
      DeleteFileW(temp.c_str());
      return err;
    }
    return 0;
  };
  // The state of the new file as it goes in place: a rename keeps it.
  const auto takeState = [&] {
    if (!FileSizeAndTime(temp, out.placed.size, out.placed.lastWrite)) out.placed = FileState{};
  };
  const std::wstring aside = was ? FreeName(path_, SetAsideName, TemporaryNames) : std::wstring();
  if (aside.empty()) {
    takeState();
    return fail(ReplaceByRename(temp, path_));
  }
  // Moved aside, the file is no longer written by anyone who opens it by its name; the new file
  // takes the name right after, in the next step, so that the name stands free for as short a
  // moment as two renames take. What the file moved aside holds beyond what the program left is
  // looked at once the new one is in place.
  DWORD err = RenameToFreeName(path_, aside);
  const bool gone = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
  if (err && !gone) return fail(err);
  if (!err && OtherWriter) OtherWriter(SaveMoment::WhileAside, path_);
  bool asideStays = false;
  // What a file another program makes under the name meanwhile is compared with: the file as
  // it was moved aside (or, when it had gone, as the program left it), looked at only then.
  KnownFile base = *was;
  bool looked = gone;
  const auto lookAside = [&]() -> DWORD {
    looked = true;
    FileState now;
    const Since since = SettledChange(aside, *was, now);
    DWORD failed = 0;
    if (since == Since::Appended) {
      failed = AddToTemporary(temp, aside, was->state.size, out.theirs);
      base.state = now;
      const std::uint64_t n = std::min<std::uint64_t>(now.size, TailCheckBytes);
      if (!failed)
        failed = ReadFileRange(aside, now.size - n, static_cast<std::size_t>(n), base.tail);
    } else if (since == Since::Changed) {
      // Their version stays whole under a name of its own, found by the user.
      const std::wstring kept = FreeName(path_, OtherName, 999);
      failed = kept.empty() ? ERROR_FILE_EXISTS : RenameToFreeName(aside, kept);
      if (!failed) {
        otherKept_ = kept;
        out.keptAside = true;
        asideStays = true;
      }
    }
    return failed;
  };
  // In place under the name, where nothing stands unless another program made a file there
  // meanwhile (an append that found no file, a restore, a sync tool's rename): what it holds
  // beyond the file moved aside goes on top too; a version of theirs that is not that file with
  // records after it stays aside.
  for (int attempt = 0;; ++attempt) {
    takeState();
    err = RenameToFreeName(temp, path_);
    if (err != ERROR_ALREADY_EXISTS && err != ERROR_FILE_EXISTS) break;
    if (!looked && (err = lookAside()) != 0) break;
    const std::wstring made =
        attempt < 8 ? FreeName(path_, SetAsideName, TemporaryNames) : std::wstring();
    if (made.empty()) break;  // the file moved aside stays under its name: nothing is lost
    if (RenameToFreeName(path_, made) != 0) continue;
    FileState now;
    std::string around;
    const Since since = SettledChange(made, base, now, &around, true);
    // A file of records alone, made by an append that found no file (not a version of the
    // history, whose first bytes it would share), goes on top whole.
    std::string head, oldHead;
    const std::size_t headBytes =
        static_cast<std::size_t>(std::min<std::uint64_t>({now.size, base.state.size, 512}));
    const bool fresh = since == Since::Changed && !gone && headBytes >= RecordSeparatorBytes.size() &&
                       ReadFileRange(made, 0, headBytes, head) == 0 &&
                       ReadFileRange(asideStays ? otherKept_ : aside, 0, headBytes, oldHead) == 0 &&
                       head.compare(0, RecordSeparatorBytes.size(), RecordSeparatorBytes) == 0 &&
                       head != oldHead;
    if (fresh && AddToTemporary(temp, made, 0, out.theirs) == 0) {
      DeleteFileW(made.c_str());
    } else if (since == Since::Appended &&
               AddToTemporary(temp, made, base.state.size, out.theirs) == 0) {
      DeleteFileW(made.c_str());
    } else if (since == Since::AsLeft ||
               (now.size == base.state.size && around == base.tail)) {
      DeleteFileW(made.c_str());  // the file moved aside, put back as it was
    } else if (now.size == 0 && NobodyHolds(made)) {
      DeleteFileW(made.c_str());  // an empty file, made and closed again: nothing of theirs
    } else if (const std::wstring kept = FreeName(path_, OtherName, 999);
               !kept.empty() && RenameToFreeName(made, kept) == 0) {
      otherKept_ = kept;
      out.keptAside = true;
    }
  }
  if (err) {
    // Nothing is put in place over a version that could not be looked at or kept.
    if (!gone && !asideStays) RenameToFreeName(aside, path_);
    return fail(err);
  }
  if (!gone && !asideStays) PutTheirsOnTop(aside, base, out);
  return 0;
}

void HistoryDisk::PutTheirsOnTop(const std::wstring& aside, const KnownFile& was,
                                 ReplaceOutcome& out) {
  KnownFile base = was;
  for (;;) {
    FileState now;
    const Since since = SettledChange(aside, base, now);
    if (since == Since::AsLeft) {
      DeleteFileW(aside.c_str());
      return;
    }
    std::string theirs;
    if (since == Since::Appended &&
        ReadFileRange(aside, base.state.size, static_cast<std::size_t>(now.size - base.state.size),
                      theirs) == 0 &&
        AppendAtEnd(path_, theirs) == 0) {
      out.theirs += theirs.size();
      base.state = now;
      const std::uint64_t n = std::min<std::uint64_t>(now.size, TailCheckBytes);
      if (ReadFileRange(aside, now.size - n, static_cast<std::size_t>(n), base.tail) == 0)
        continue;  // until nothing more of theirs reaches it
    }
    // Their version, changed otherwise (or not put on top), stays whole under a name of its own,
    // found by the user; where no name is free, under the second name.
    const std::wstring kept = FreeName(path_, OtherName, 999);
    if (!kept.empty() && RenameToFreeName(aside, kept) == 0) {
      otherKept_ = kept;
      out.keptAside = true;
    }
    return;
  }
}

unsigned long HistoryDisk::Replace(std::string_view bytes, const KnownFile* was,
                                   ReplaceOutcome& out) {
  const DWORD err = ReplaceWhole(bytes, was, out);
  // Nothing was written: the file keeps what was saved before, and the change waits in memory.
  if (err == NoTemporaryNameFree)
    NoteNoTemporaryName(path_, part_ == IntentPart::History ? ChangeNotSavedYet : BackupNotMadeYet);
  else if (err == 0)
    TemporaryNameFreeAgain(path_);
  return err;
}

// Opens the intent file for reading and the access given, made fresh when missing and create
// says so, and only when it is plainly the program's own: a plain file holding what the program
// writes there. Anything else under its name is left as it is and noted once.
HistoryDisk::IntentIs HistoryDisk::OpenIntent(unsigned long access, bool create, FileHandle& file,
                                              unsigned long& error) {
  error = 0;
  held_ = false;
  // Shared with the handle that holds this copy's slot, and with nothing that writes.
  constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  file = FileHandle(CreateFileW(intent_.c_str(), GENERIC_READ | access, share, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.Valid()) {
    error = GetLastError() ? GetLastError() : ERROR_OPEN_FAILED;
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      if (!create) return IntentIs::Missing;
      // Never through a name that exists: a dangling link is no place for the records either.
      file = FileHandle(CreateFileW(intent_.c_str(), GENERIC_READ | access, share, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (file.Valid()) return IntentIs::Own;
      error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return IntentIs::Missing;
    }
    NameHolds holds = LookAtName(intent_);
    // A name that cannot be made but shows nothing is a link that leads nowhere.
    if (holds == NameHolds::Nothing && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
      return IntentIs::Missing;
    if (holds == NameHolds::Nothing) holds = NameHolds::Link;
    held_ = holds == NameHolds::PlainFile &&
            (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION);
    NoteLeftAlone(intent_, WhyLeftAlone(holds == NameHolds::PlainFile ? NameHolds::Busy : holds),
                  SavedWholeInstead);
    return IntentIs::Unusable;
  }
  const NameHolds holds = LookAtOpenFile(file.Get(), intent_);
  std::string bytes;
  const bool own = holds == NameHolds::PlainFile && ReadSome(file.Get(), MaxIntentBytes, bytes) &&
                   IntentFileForm(bytes);
  if (own) return IntentIs::Own;
  file = FileHandle();
  NoteLeftAlone(intent_, holds == NameHolds::PlainFile ? HoldsOtherBytes : WhyLeftAlone(holds),
                SavedWholeInstead);
  return IntentIs::Unusable;
}

// Writes bytes into this file's part of the intent file, `at` bytes into it, made when create
// says so; a whole part's frames cut off anything after them (a file of another form), unless
// that is the backup's part after the history's. Flushes them when asked; otherwise keeps the
// file open for FlushIntent.
unsigned long HistoryDisk::WriteFrames(std::uint64_t at, std::string_view bytes, bool create,
                                       bool flush) {
  unflushed_ = FileHandle();
  const std::uint32_t slot = Slot(create);
  FileHandle file;
  unsigned long error = 0;
  switch (OpenIntent(GENERIC_WRITE, create, file, error)) {
    case IntentIs::Own:
      break;
    case IntentIs::Missing:
      return error ? error : ERROR_FILE_NOT_FOUND;
    case IntentIs::Unusable:
      return IntentFileUnusable;
  }
  // Records marked void are cleared, durably, before any is written beside them: a write
  // moves the mark on, and would otherwise bring back the other part's void records.
  if (VoidMarked(file.Get())) {
    LARGE_INTEGER whole{}, start{};
    if (!GetFileSizeEx(file.Get(), &whole) ||
        !SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN) ||
        !WriteAllBytes(file.Get(), std::string(static_cast<std::size_t>(whole.QuadPart), '\0')) ||
        !FlushFileBuffers(file.Get()))
      return GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
  }
  const std::uint64_t from = IntentSlotOffset(slot) + IntentPartOffset(part_) + at;
  LARGE_INTEGER offset{}, size{};
  offset.QuadPart = static_cast<LONGLONG>(from);
  if (!SetFilePointerEx(file.Get(), offset, nullptr, FILE_BEGIN) ||
      !WriteAllBytes(file.Get(), std::string(bytes)) || !GetFileSizeEx(file.Get(), &size))
    return GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
  const std::uint64_t now = static_cast<std::uint64_t>(size.QuadPart);
  const bool cut = slot == 0 && at == 0 && bytes.size() >= IntentFileBytes &&
                   now > from + bytes.size() && now < IntentSlotBytes;
  if ((cut && !SetEndOfFile(file.Get())) || (flush && !FlushFileBuffers(file.Get())))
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
  unsigned long error = 0;
  if (!file.Valid() && OpenIntent(GENERIC_WRITE, false, file, error) == IntentIs::Unusable)
    return IntentFileUnusable;
  if (!file.Valid()) return error ? error : ERROR_FILE_NOT_FOUND;
  if (!FlushFileBuffers(file.Get()) || !file.Close())
    return GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
  return 0;
}

bool HistoryDisk::ReadIntentFile(std::string& out) {
  unflushed_ = FileHandle();  // opened without sharing: closed before the file is read
  out.clear();
  // A file that is not the program's, or cannot be read, holds no record of the program's.
  FileHandle file;
  unsigned long error = 0;
  if (OpenIntent(0, false, file, error) != IntentIs::Own) return false;
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN) ||
      !ReadSome(file.Get(), MaxIntentBytes, out))
    return false;
  // Records marked void hold nothing: read as cleared frames.
  if (VoidMarked(file.Get())) out.assign(out.size(), '\0');
  return true;
}

std::uint32_t HistoryDisk::Slot(bool create) {
  return taken_ ? *taken_ : OwnSlot(intent_, create);
}

// This file's part of a slot's bytes in the intent file; false when the file ends before it.
static bool PartOfSlot(std::string_view file, std::uint32_t slot, IntentPart part,
                       std::string& out) {
  const std::string_view bytes = IntentSlotOf(file, slot);
  if (bytes.empty()) return false;
  const std::optional<std::string_view> mine = IntentPartOf(bytes, part);
  if (!mine) return false;
  out = std::string(*mine);
  return true;
}

bool HistoryDisk::ReadIntent(std::string& out) {
  std::string file;
  if (!ReadIntentFile(file)) return false;
  return PartOfSlot(file, Slot(false), part_, out);
}

// The intent file is there and holds this file's part of the slot (the history's is all of
// any file no longer than one slot).
bool HistoryDisk::PartThere() {
  std::uint64_t size = 0, time = 0;
  if (!FileSizeAndTime(intent_, size, time)) return false;
  const std::uint64_t slot = IntentSlotOffset(Slot(false));
  return size > slot && (part_ == IntentPart::History || size > slot + IntentPartOffset(part_));
}

bool HistoryDisk::OtherPartHoldsRecord() {
  std::string file, other, record;
  if (!ReadIntentFile(file)) return false;
  return PartOfSlot(file, Slot(false),
                    part_ == IntentPart::History ? IntentPart::Backup : IntentPart::History,
                    other) &&
         NewestIntent(other, record) != FrameKind::Cleared;
}

std::uint64_t HistoryDisk::Owner() {
  return OwnerNumber();
}

std::vector<std::uint32_t> HistoryDisk::OtherSlots() {
  std::vector<std::uint32_t> slots;
  std::string file, part;
  if (taken_ || !ReadIntentFile(file)) return slots;
  const std::uint32_t own = Slot(false);
  for (std::uint32_t slot = 0; slot < IntentSlots && IntentSlotOffset(slot) < file.size(); ++slot)
    if (slot != own && PartOfSlot(file, slot, part_, part) &&
        part.find_first_not_of('\0') != std::string::npos)
      slots.push_back(slot);
  return slots;
}

bool HistoryDisk::TakeSlot(std::uint32_t slot) {
  if (taken_) return false;
  FileHandle file = OpenForLocks(intent_, OPEN_EXISTING);
  if (!file.Valid() || !LockSlot(file.Get(), slot)) return false;
  unflushed_ = FileHandle();
  takenLock_ = std::move(file);
  taken_ = slot;
  return true;
}

void HistoryDisk::LeaveSlot() {
  unflushed_ = FileHandle();
  if (taken_ && takenLock_.Valid()) UnlockSlot(takenLock_.Get(), *taken_);
  takenLock_ = FileHandle();
  taken_.reset();
}

bool HistoryDisk::ReadSlotIntent(std::uint32_t slot, std::string& out) {
  std::string file;
  return ReadIntentFile(file) && PartOfSlot(file, slot, part_, out);
}

void HistoryDisk::ClearIntent() {
  if (PartThere()) WriteFrames(0, ClearedIntentFile(), false, false);
  unflushed_ = FileHandle();
}

unsigned long HistoryDisk::ClearIntentDurably() {
  // No file there (or a folder of that name), or none of this file's part, holds no record.
  if (!PartThere()) return 0;
  // A file that is not the program's holds none of its records; one held by another program
  // cannot be cleared now, and the replace that follows cannot wait for it: its records are
  // marked void instead, so that a start after the other program lets go does not take them
  // for those of a cut-off append.
  const DWORD err = WriteFrames(0, ClearedIntentFile(), false, true);
  if (err == IntentFileUnusable && held_) VoidHeldRecords();
  return err == ERROR_FILE_NOT_FOUND || err == IntentFileUnusable ? 0 : err;
}

// Marks the records of the intent file void through its last-write time, which a handle that
// only sets attributes may change while another program holds the file; only on a plain file
// of the size the program writes, so that no other file is touched.
void HistoryDisk::VoidHeldRecords() {
  FileHandle file(CreateFileW(intent_.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file.Valid() || !FileInformation(file.Get(), info)) return;
  const std::uint64_t size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  const bool own =
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
      info.nNumberOfLinks == 1 &&
      size > 0 && size <= IntentSlotsFileBytes && size % IntentFrameBytes == 0;
  if (!own) return;
  FILETIME mark{};
  mark.dwLowDateTime = static_cast<DWORD>(VoidMarkFrom + 864000000000ull);  // a day in
  mark.dwHighDateTime = static_cast<DWORD>((VoidMarkFrom + 864000000000ull) >> 32);
  SetFileTime(file.Get(), nullptr, nullptr, &mark);
}

void HistoryDisk::RemoveClearedIntent() {
  std::string record;
  if (!ReadIntentRecord(*this, record)) RemoveIntent();
}

void HistoryDisk::RemoveIntent() {
  unflushed_ = FileHandle();
  if (OtherPartHoldsRecord()) {
    ClearIntent();
    return;
  }
  // The file goes only while no other copy runs (each slot's lock taken, and held until it has
  // gone, so that no copy claims a slot in it meanwhile) and none left a record in it.
  const std::uint32_t own = Slot(false);
  FileHandle locks = OpenForLocks(intent_, OPEN_EXISTING);
  std::vector<std::uint32_t> held;
  bool alone = locks.Valid();
  for (std::uint32_t slot = 0; alone && slot < IntentSlots; ++slot) {
    if (slot == own) continue;
    if (LockSlot(locks.Get(), slot))
      held.push_back(slot);
    else
      alone = false;
  }
  std::string file;
  if (alone && ReadIntentFile(file))
    for (std::uint32_t slot = 0; slot < IntentSlots; ++slot)
      if (slot != own && IntentSlotOf(file, slot).find_first_not_of('\0') != std::string::npos)
        alone = false;
  if (!alone) {
    for (const std::uint32_t slot : held) UnlockSlot(locks.Get(), slot);
    ClearIntent();
    return;
  }
  FileHandle mine;
  unsigned long error = 0;
  if (OpenIntent(0, false, mine, error) == IntentIs::Own) {
    mine = FileHandle();
    // The file goes once the last handle to it is closed: this copy's claim first, its slot
    // held by the handle of the others' until then.
    ForgetSlot(locks.Get());
    LockSlot(locks.Get(), own);
    DeleteFileW(intent_.c_str());
  }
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
    NotePassedOver(name);
  }
  return err;
}

}  // namespace scrapkeep
