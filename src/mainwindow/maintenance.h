// Commands that the main window carries out itself: reloading the history, the number prompts,
// viewing a record, and handing files, texts and the help page to the shell.
#pragma once

#include <string>

#include "platform/win.h"

namespace scrapkeep {

// The program's online help page, and the name of the offline copy shipped beside the exe.
extern const wchar_t* const OnlineHelpAddress;
extern const wchar_t* const HelpPageName;

// Where the offline help page is looked for: beside the exe.
std::wstring HelpPagePath();

// Hands a file, folder or address to the shell; when the shell cannot open it (no program for
// its type, no such file), the user is told which and why.
void ShellOpen(const std::wstring& target);

void ReloadHistory();
// Lists the history as it was just read, the newest record selected.
void ShowReloadedHistory();
void OpenHistoryFile();
void OpenOnlineHelp();
void OpenPath();
void SetContextSize();
void SetReduceCount();
void SetWrapLineLength();
void ViewRecordInMsgBox();
void ViewRecordInTextClient();

// The notification-area icon: the record it was last added with (all zero until then), which
// also serves to delete it.
extern NOTIFYICONDATAW TrayIconData;
void ManageSystemTray();
void DeleteTrayIcon();

// The message that the shell broadcasts when it has made a new notification area (the taskbar
// restarted), and its handling: the icon is added again in the tray mode.
UINT TaskbarCreatedMessage();
void RestoreTrayIcon();

}  // namespace scrapkeep
