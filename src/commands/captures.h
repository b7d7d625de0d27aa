// The captures of clipboard changes as the window shows them.
#pragma once

#include "capture/clipboard_capture.h"

namespace scrapkeep {

// After a run of captures: the rows of an emptied history go, then, when a change was taken,
// the list shows the history at its newest record and the window is laid out again.
void ShowCaptures(const Captures& captures);

// The paste command: the clipboard's text captured now, listed, saved.
void CaptureClipboardNow();

}  // namespace scrapkeep
