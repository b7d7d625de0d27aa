// The process's life: single copy, the main window and its modal run.
#pragma once

#include "app/main_handles.h"
#include "platform/win.h"

namespace scrapkeep {

// The program's entry; returns 0 in every case.
int ProgramMain();

// True when another copy runs (after bringing its window forward).
bool ActivateRunningInstance();

// Creates the main window hidden with its list view and status bar (entry steps 3 to 7).
void CreateMainWindow();

// The modal run up to the message loop: foreground, WM_INITDIALOG, one WM_SIZE, then shown.
void StartMainWindow();

// The message loop of the modal run; returns once the main window is gone.
void RunMessageLoop();

// Offers a message to the accelerators and dialog handling of the active dialog of the program;
// returns true when it was consumed there.
bool PreTranslate(MSG& msg);

// Shift+F10 and the Menu key on the main window or its controls: the keyboard's WM_CONTEXTMENU
// to the window with the focus. Returns whether the message was taken (the key's release too).
bool TakeContextMenuKey(const MSG& msg);

// Delete, Ctrl+C and Ctrl+Insert on the history list: the Delete and Copy commands, sent to the
// main window once per press. Returns whether the message was taken.
bool TakeListCommandKey(const MSG& msg);

// Hides or shows the main window; before its first showing only the state it will be shown
// with is recorded.
void SetMainWindowVisible(bool visible);

// Writes the settings file from Settings, with the main window's place while it has one to keep.
void SaveSettingsFile();

// The main window's message procedure.
INT_PTR CALLBACK DLGPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace scrapkeep
