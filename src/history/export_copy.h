// A record's content leaving the program: back onto the clipboard, or into a file.
#pragma once

#include <string>

namespace scrapkeep {

struct CommandTarget;

// The content (everything after the first CR LF) of the target row's record, in ANSI.
std::string TargetContent(const CommandTarget& target);

void CopyToClipboard();
void SAVEAS();

}  // namespace scrapkeep
