// Watching the clipboard and capturing each change into the history.
#pragma once

#include "platform/win.h"

namespace scrapkeep {

// Raised while the program writes the clipboard itself. Its writes' notifications are told
// apart by the clipboard states they leave (NoteOwnClipboardWrite), not by this flag.
extern bool IgnoreClipboardChange;

// Raises IgnoreClipboardChange for the program's own clipboard writes.
class IgnoringClipboard {
 public:
  IgnoringClipboard() { IgnoreClipboardChange = true; }
  ~IgnoringClipboard() { IgnoreClipboardChange = false; }
  IgnoringClipboard(const IgnoringClipboard&) = delete;
  IgnoringClipboard& operator=(const IgnoringClipboard&) = delete;
};

// Starts watching (runs the capture once, for what the clipboard holds now) and stops; the
// states read before the stop are captured.
void JoinClipboardChain();
void LeaveClipboardChain();
// The orderly end: stops watching and hands the states read and not yet captured to the
// history's writer, without touching the window that is going.
void EndClipboardCaptures();
bool WatchingClipboard();

// The capture, refresh and save that follow every clipboard change and the paste command.
void CaptureClipboardNow();

// Remembers the clipboard state that the program's own write produced, so its notification
// is not captured. Called only after a write that took place.
void NoteOwnClipboardWrite();

// The message handler of WM_ClipboardRead: captures the states the reader queued.
INT_PTR OnClipboardRead();

}  // namespace scrapkeep
