// The notification-area icon's events, from the mouse and from the keyboard, and the owner of
// the menu it opens.
#pragma once

#include "platform/win.h"

namespace scrapkeep {

// Asks the shell for the icon's messages of NOTIFYICON_VERSION_4, right after the icon was
// added: then the keyboard reaches it too (Enter or Space, the Menu key).
void UseTrayIconVersion4(const NOTIFYICONDATAW& icon);

// The icon's callback message (WM_TrayIcon). The event is the low word of lParam in either
// layout; with version 4, wParam holds the point the event belongs to on the screen.
// - WM_RBUTTONDOWN, and WM_CONTEXTMENU (the Menu key, Shift+F10): SettingsMenu with its
//   lower-right corner at the cursor, or at the keyboard's point;
// - WM_LBUTTONDBLCLK: the tray mode switched; NIN_KEYSELECT and NIN_SELECT (the keyboard's
//   Enter or Space): the window brought back;
// - the NIN_SELECT and WM_CONTEXTMENU that end a mouse click, which the mouse's own messages
//   have answered already, and every other event: nothing.
void OnTrayIcon(WPARAM wParam, LPARAM lParam);

}  // namespace scrapkeep
