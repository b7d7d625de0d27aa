// The small value box and the placement of the confirmations beside the main window.
#pragma once

#include <string>

#include "platform/win.h"

namespace scrapkeep {

// The one variable that holds the handle of whichever of the three thread hooks is installed.
extern HHOOK HookHandle;

// Shows the box modally; returns the text entered (at most 255 characters) on OK, or an empty
// text when cancelled. With x or y negative the box stays centred.
std::wstring ValuePrompt(const std::wstring& prompt, const std::wstring& title,
                         const std::wstring& defaultText, int x, int y);

LRESULT CALLBACK ValuePromptHook(int code, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK SBPROC(int code, WPARAM wParam, LPARAM lParam);

// A window's class name in capital letters, as the hooks compare it.
std::wstring UpperClassName(HWND window);

// Installs a hook procedure for this thread and keeps its handle in HookHandle.
void InstallThreadHook(HOOKPROC procedure);

// The hooks note the creation record they leave for a window; a dialog applies the notes to
// itself and its controls on WM_INITDIALOG where the platform did not.
void NoteIntendedGeometry(HWND window, const CREATESTRUCTW& cs);
void ApplyIntendedGeometry(HWND dialog);

// "Are you sure?" with the caption, OK and Cancel and the question icon, placed beside the main
// window by SBPROC; true when OK was chosen.
bool ConfirmBesideMainWindow(const wchar_t* caption);

}  // namespace scrapkeep
