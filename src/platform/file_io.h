// Writing whole files: a byte string to an open file, and a file replaced in one rename.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win.h"

namespace scrapkeep {

// What GetFileInformationByHandle tells of a file held open, but the volume's serial number and
// the file's index, which the program never asks (left zero): under Wine that call asks the
// mount manager, another process, for the serial number every time (about 0.6 ms), where the
// two queries made here take microseconds. False, with the last error, when either fails.
bool FileInformation(HANDLE file, BY_HANDLE_FILE_INFORMATION& info);

// Writes all bytes, in pieces small enough for one WriteFile call; false on the first failure.
bool WriteAllBytes(HANDLE file, const char* data, std::size_t size);
bool WriteAllBytes(HANDLE file, const std::string& bytes);

// What stands under a name, looked at without following a link at its end: nothing, a plain
// file (one name, no link, no reparse point), a folder, a link (a reparse point, or a name whose
// file lies under another name elsewhere), one of several names of one file (a hard link), or
// something that cannot be looked at (held by another program without sharing).
enum class NameHolds { Nothing, PlainFile, Folder, Link, HardLink, Busy };
NameHolds LookAtName(const std::wstring& path);
// The same for a file held open under path (opened with FILE_FLAG_OPEN_REPARSE_POINT).
NameHolds LookAtOpenFile(HANDLE file, const std::wstring& path);

// Told of a name that a save passed over because it holds something other than a plain file.
using PassedOverName = void (*)(const std::wstring& path, NameHolds what);

// Writes the bytes to a temporary file beside the final target of path (following symbolic
// links), flushes it and renames it over that target, retrying briefly while scanners hold
// it. Refuses a read-only target. Returns 0 or the system error code. The temporary file is
// made fresh, never opened when it exists: under the first of TemporaryNames that is free or
// holds a plain file (a leftover, removed first); a name holding anything else is left alone
// and passedOver, when given, is told of it once another name was used. When every name holds
// something else, nothing is written and it returns NoTemporaryNameFree.
DWORD SaveFileAtomically(const std::wstring& path, const char* data, std::size_t size,
                         PassedOverName passedOver = nullptr);
// The first step of SaveFileAtomically alone: the bytes in a fresh temporary file beside
// target (a final path), flushed and closed; temp names it.
DWORD WriteTemporaryFile(const std::wstring& target, const char* data, std::size_t size,
                         PassedOverName passedOver, std::wstring& temp);
// Replaces target by source in one rename, retrying briefly while scanners hold the target.
DWORD ReplaceByRename(const std::wstring& source, const std::wstring& target);
// Renames source to target, which must not exist (ERROR_ALREADY_EXISTS or ERROR_FILE_EXISTS
// when it does), retrying briefly as a replace does.
DWORD RenameToFreeName(const std::wstring& source, const std::wstring& target);
// Bit 29 marks the program's own code.
constexpr DWORD NoTemporaryNameFree = 0x20000100ul;
// The names of a save's temporary files beside the file: its name with ".new", ".new2", ...
constexpr int TemporaryNames = 9;
std::wstring TemporaryName(const std::wstring& target, int n);

// Whether a failed rename is worth trying again: access denied and sharing violations come from
// scanners and indexers that hold a file for a moment.
bool RenameWorthRetrying(DWORD error);

// The path of the file that path finally names, through every symbolic link on the way; path
// itself when it names nothing yet.
std::wstring FinalTarget(const std::wstring& path);

// A file's size and last-write time; false when it is missing or a folder.
bool FileSizeAndTime(const std::wstring& path, std::uint64_t& size, std::uint64_t& lastWrite);

// Reads size bytes at offset; ERROR_HANDLE_EOF when the file is shorter. With othersWriting,
// also while another program has the file open to write it (the caller tells a write landing
// meanwhile).
DWORD ReadFileRange(const std::wstring& path, std::uint64_t offset, std::size_t size,
                    std::string& out, bool othersWriting = false);

// Writes the bytes at the end of an existing file whose size must be `at` (and whose last-write
// time `lastWrite`, unless null), at that offset, and flushes them; returns `differs` and writes
// nothing when the file, looked at once it is held, is another. Refuses a read-only file. The
// file's size and last-write time right after the write go to sizeAfter and timeAfter.
DWORD AppendToFile(const std::wstring& path, std::uint64_t at, const std::uint64_t* lastWrite,
                   const char* data, std::size_t size, DWORD differs = ERROR_WRITE_FAULT,
                   std::uint64_t* sizeAfter = nullptr, std::uint64_t* timeAfter = nullptr);

// Cuts an existing file to size bytes and flushes it.
DWORD TruncateFile(const std::wstring& path, std::uint64_t size);

// Creates or replaces a small file with the bytes and flushes it; with createNew it fails
// (ERROR_FILE_EXISTS) rather than replace.
DWORD WriteFileDurably(const std::wstring& path, const std::string& bytes, bool createNew = false);

}  // namespace scrapkeep
