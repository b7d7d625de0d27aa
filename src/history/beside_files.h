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

// Notes a text to tell once a run under the key (a file's name, told apart without case): from
// any thread. The note is shown by TellLeftAlone. ForgetNote makes the key's next note told again.
void NoteOnce(const std::wstring& key, std::wstring text);
void ForgetNote(const std::wstring& key);

// Notes that the history file was read with the line ends another program had changed to LF
// alone, `records` separators of them, and is written with CR LF at the next save.
void NoteLineEndsMended(const std::wstring& path, std::size_t records);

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
