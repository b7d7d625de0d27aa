// Commands that the main window carries out itself: viewing, shell hand-offs, clearing.
#pragma once

#include <string>

namespace scrapkeep {

// The viewing copy of the history file, fixed at initialisation.
extern std::wstring HistoryCopyFile;
void ComputeHistoryCopyFile();

void ReloadHistory();
void ViewRecordInMsgBox();

// The list font made from FontName, FontSize and FontAttr, given to the list view.
void ApplyListFont();

// The notification-area icon.
void ManageSystemTray();
void DeleteTrayIcon();

}  // namespace scrapkeep
