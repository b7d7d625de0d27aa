// A record's content leaving the program: back onto the clipboard, or into a file.
#pragma once

#include <string>

namespace scrapkeep {

// The content (everything after the first CR LF) of the record a 1-based row belongs to, in ANSI.
std::string RecordContentOfRow(int row);

void CopyToClipboard();
void SAVEAS();

}  // namespace scrapkeep
