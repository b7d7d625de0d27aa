#include "commands/menus.h"

namespace scrapkeep {

HMENU RecordMenu = nullptr;
HMENU SettingsMenu = nullptr;
HACCEL Accelerators = nullptr;

// Built with the command surfaces.
void CreatePopupMenus() {}
void RefreshValueItems() {}
void BuildAccelerators() {}
void ShowRecordMenu(LPARAM) {}
void ShowSettingsMenuBelowButton() {}
void ShowSettingsMenuAtCursor() {}

}  // namespace scrapkeep
