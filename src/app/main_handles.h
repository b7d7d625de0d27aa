// The main window's handles and the program's own messages: what every room needs of the window
// to send messages to its controls, place boxes beside it and post results back to it.
#pragma once

#include "platform/win.h"

namespace scrapkeep {

extern HWND MainDialog;
extern HWND ListView;
extern HWND StatusBar;

// Stored in the main window's user-data slot; a later copy finds the running one by it.
inline constexpr LONG_PTR MainWindowTag = 1717171717;

// The program's own messages.
inline constexpr UINT WM_TrayIcon = WM_USER + 1;
inline constexpr UINT WM_RevealSelection = WM_USER + 500;
// From the history's writer thread: a write has ended (wParam 0 or the system error code).
inline constexpr UINT WM_HistoryWritten = WM_APP + 1;
// From another thread (the console's control handler): end the run as Exit does.
inline constexpr UINT WM_EndRun = WM_APP + 2;
// From the history store: the history was read anew (another program had changed the file).
inline constexpr UINT WM_HistoryReloaded = WM_APP + 3;
// From the clipboard reader's thread: a clipboard state has been queued.
inline constexpr UINT WM_ClipboardRead = WM_APP + 20;
// From a second start of the program: the running copy is brought back into the window mode.
inline constexpr UINT WM_BroughtBack = WM_APP + 21;
// Posted by the initialisation: the boxes that waited for the start are shown.
inline constexpr UINT WM_ShowStartNotices = WM_APP + 40;
// Posted after a capture lost characters in the system's code page: the offer of UTF-8 is made.
inline constexpr UINT WM_OfferUtf8 = WM_APP + 41;
// Posted by the initialisation: the pick window's global key is registered once the window is
// up, so that a box about it comes with the window on the screen.
inline constexpr UINT WM_RegisterPickKey = WM_APP + 22;

// The module's instance handle.
HINSTANCE Instance();

// Whether a box of the program (a message box, the value box, a dialog) or a menu is on the
// screen, other than the main window and the windows passed over: its own loop is running.
bool ProgramBoxOpen(HWND passOver = nullptr, HWND passOverToo = nullptr);

}  // namespace scrapkeep
