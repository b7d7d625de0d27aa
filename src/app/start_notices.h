// Boxes that tell the user of something found (a repaired file, a setting not used). While the
// program starts they wait until its window is up and watching the clipboard, so that the text
// on the clipboard at the start, and every copy made while such a box is open, is recorded.
#pragma once

#include <string>

namespace scrapkeep {

// From now on notices wait (the window's initialisation).
void HoldNotices();
// Shows the notices that waited, in order; notices after it are shown at once.
void ShowHeldNotices();
// Whether notices are waiting to be shown, or one of them is on screen.
bool NoticesPending();

// An information box with the program's caption and OK, now or, while notices wait, later.
void ShowNotice(const std::wstring& text);

}  // namespace scrapkeep
