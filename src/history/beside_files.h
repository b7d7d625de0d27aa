// The names beside the history that the program uses for files of its own (the intent file, the
// temporary files of a whole save), when they hold something it did not make: such a file is
// left alone, and the user is told once a run which file it is and why.
#pragma once

#include <string>

#include "platform/file_io.h"

namespace scrapkeep {

// Why a name is left alone, in words that end the sentence "... is left alone: ".
const wchar_t* WhyLeftAlone(NameHolds what);
constexpr const wchar_t* HoldsOtherBytes = L"it holds something Scrapkeep did not write";

// What the program does without the file named.
constexpr const wchar_t* SavedWholeInstead =
    L"Until it is gone, every save writes the history file whole.";
constexpr const wchar_t* OtherTemporaryName =
    L"Saves write their temporary file under another name.";
constexpr const wchar_t* NotRemoved = L"Scrapkeep did not remove it.";
constexpr const wchar_t* NoBackupMade = L"Until it is gone, no backup of the history is made.";

// Whether the backup may be written under its name: nothing is there, a plain file, or one that
// cannot be looked at now (the save then reports what it meets). A link (which a backup would
// write through), a file with other names (which a backup would split from them) or a folder is
// left alone and noted once, and no backup is made.
bool BackupNameUsable(const std::wstring& backup);

// Notes a text to tell once a run under the key (a file's name, told apart without case): from
// any thread. The note is shown by TellLeftAlone. ForgetNote makes the key's next note told again.
void NoteOnce(const std::wstring& key, std::wstring text);
void ForgetNote(const std::wstring& key);

// Notes that the history file was read with the line ends another program had changed to LF
// alone, `records` separators of them, and is written with CR LF at the next save.
void NoteLineEndsMended(const std::wstring& path, std::size_t records);

// What the program does while no temporary name beside a file is free (see NoteNoTemporaryName).
constexpr const wchar_t* ChangeNotSavedYet =
    L"Until one is free, a change other than a new record is kept in memory and not saved yet, "
    L"and so is every record after it; each save tries again. What was saved before stays in "
    L"the file.";
constexpr const wchar_t* BackupNotMadeYet =
    L"Until one is free, the backup is not refreshed; each backup tries again.";
constexpr const wchar_t* NotConvertedYet =
    L"Until one is free, the history stays in the system's code page; each start tries again.";

// Notes that a whole save of the file found every temporary name beside it taken by something
// the program did not make, and says what follows: once, until a whole save of the file
// succeeds again (TemporaryNameFreeAgain).
void NoteNoTemporaryName(const std::wstring& target, const wchar_t* effect);
void TemporaryNameFreeAgain(const std::wstring& target);

// Notes a name passed over when the program chose a numbered name for a file it keeps (the
// old form of a converted history, a torn tail, an unread file), unless it holds a plain file
// (one kept before, or anyone's): which name, and why, once a run.
void NotePassedOver(const std::wstring& name);

// Notes a name left alone, once per name a run: from any thread. The note is shown by
// TellLeftAlone.
void NoteLeftAlone(const std::wstring& path, const wchar_t* why, const wchar_t* effect);
// The same for the temporary file a save passed over.
void NoteTemporaryPassedOver(const std::wstring& path, NameHolds what);
// Shows the notes not shown yet, one box after the other, on the window's thread; while one is
// on screen a call returns at once (the box's loop runs on).
void TellLeftAlone();

// At a start: removes the temporary files that a whole save of the file cut off left beside it
// (plain files of exactly those names); a name holding anything else is left alone and noted.
void RemoveLeftoverTemporaries(const std::wstring& path);

// Tests: forgets which names were noted, as a new run does.
void ForgetLeftAloneForTesting();

}  // namespace scrapkeep
