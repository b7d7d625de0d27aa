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

// What a run of captures did to the history, for the caller that shows it.
struct Captures {
  bool changed = false;  // a clipboard change was taken: the list follows
  bool emptied = false;  // the history was emptied first, its file having gone
};

// Starts watching (runs the capture once, for what the clipboard holds now) and stops; the
// states read before the stop are captured.
Captures JoinClipboardChain();
Captures LeaveClipboardChain();
// The orderly end: stops watching and hands the states read and not yet captured to the
// history's writer, without touching the window that is going.
void EndClipboardCaptures();
bool WatchingClipboard();

// Reads the clipboard's text now and appends it as AppendCapturedText does; returns whether
// the history was emptied first.
bool AppendCapture();

// Remembers the clipboard state that the program's own write produced, so its notification
// is not captured. Called only after a write that took place.
void NoteOwnClipboardWrite();

// On WM_ClipboardRead: captures the states the reader queued and hands the history to the
// writer.
Captures CaptureReadChanges();

}  // namespace scrapkeep
