// A record's content leaving the program: back onto the clipboard, or into a file; and the
// history file's viewing copy, opened by the shell.
#pragma once

#include <string>

namespace scrapkeep {

struct CommandTarget;

// The content (everything after the first CR LF) of the target row's record, in ANSI.
std::string TargetContent(const CommandTarget& target);

void CopyToClipboard();
void SAVEAS();
// Writes the viewing copy of the history file and hands it to the shell.
void OpenHistoryCopy();

}  // namespace scrapkeep
