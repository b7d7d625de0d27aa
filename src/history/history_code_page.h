// A history kept in the system's code page, read by a program set to UTF-8: converted once.
#pragma once

#include <string>
#include <string_view>

namespace scrapkeep {

// Whether a history file of these bytes needs converting before it is used: only under UTF-8,
// and only when the bytes are not UTF-8 already.
bool HistoryNeedsUtf8(std::string_view bytes);

// Keeps the file as it is under a name of its own beside it (the history's name and ".cp" with
// the system's code page, say history.txt.cp1252, numbered when that is taken), then rewrites
// the file in UTF-8 from the system's code page. Returns 0 and the kept file's name, or the
// system error code (NoTemporaryNameFree, noted, when the file cannot be replaced for it); the
// history file is unchanged when the copy fails. A name passed over is noted (NotePassedOver).
unsigned long ConvertHistoryToUtf8(const std::wstring& path, std::string_view bytes,
                                   std::wstring& kept);

// Tells the user that the history was converted and where its old form is kept.
void TellConvertedHistory(const std::wstring& kept);

}  // namespace scrapkeep
