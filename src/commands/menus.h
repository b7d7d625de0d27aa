// The two popup menus, the accelerator table, and the showing of the menus.
#pragma once

#include "platform/win.h"

namespace scrapkeep {

extern HMENU RecordMenu;
extern HMENU SettingsMenu;
extern HACCEL Accelerators;

void CreatePopupMenus();
void RefreshValueItems();
void BuildAccelerators();

// RecordMenu at the signed screen point of a WM_CONTEXTMENU's lParam; the keyboard's (-1, -1)
// opens it below the selected row instead.
void ShowRecordMenu(LPARAM point);
// SettingsMenu with its top-left corner at the lower-left corner of the "Settings" button.
void ShowSettingsMenuBelowButton();
// SettingsMenu with its lower-right corner at a screen point (the tray icon's menu), owned by the
// window given, which is made the foreground window first; a choice goes to the owner.
void ShowSettingsMenuFromTray(POINT at, HWND owner);

}  // namespace scrapkeep
