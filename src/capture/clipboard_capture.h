// Watching the clipboard and capturing each change into the history.
#pragma once

#include "platform/win.h"

namespace scrapkeep {

// The window after the main window in the legacy viewer chain (unused by the listener).
extern HWND NextViewer;
// Raised while the program writes the clipboard itself.
extern bool IgnoreClipboardChange;

// Starts watching (runs the capture once, for what the clipboard holds now) and stops.
void JoinClipboardChain();
void LeaveClipboardChain();
bool WatchingClipboard();

// The capture, refresh and save that follow every clipboard change and the paste command.
void CaptureClipboardNow();

// Remembers the clipboard state that the program's own write produced, so its notification
// is not captured.
void NoteOwnClipboardWrite();

// Message handlers; each returns the dialog procedure's result.
INT_PTR OnClipboardUpdate();
INT_PTR OnDrawClipboard(WPARAM wParam, LPARAM lParam);
INT_PTR OnChangeClipboardChain(WPARAM wParam, LPARAM lParam);

}  // namespace scrapkeep
