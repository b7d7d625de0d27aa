// A record's content leaving the program: back onto the clipboard, or into a file; and the
// history file's viewing copy, opened by the shell.
#pragma once

#include <string>

namespace scrapkeep {

struct CommandTarget;

// The content (everything after the first CR LF) of the target row's record, in ANSI.
std::string TargetContent(const CommandTarget& target);

void CopyToClipboard();
// Puts a record's content on the clipboard as CopyToClipboard does: the program's own write,
// not captured again.
void PutRecordOnClipboard(int record);
void SAVEAS();
// Writes the viewing copy of the history file and hands it to the shell.
void OpenHistoryCopy();

}  // namespace scrapkeep
