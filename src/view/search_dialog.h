// The search dialog that narrows the history list to the records containing a text.
#pragma once

#include <string>

#include "platform/win.h"

namespace scrapkeep {

// The most recently created search dialog; not cleared when it closes.
extern HWND SearchDialog;
// 1 while ShowSearchDialog keeps waiting.
extern bool SearchOpen;

// Creates and shows the dialog, and returns once it has been destroyed.
void ShowSearchDialog();

// The whole text of a search dialog's text box (empty when the dialog is gone).
std::wstring SearchBoxText(HWND dialog);

INT_PTR CALLBACK SearchDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace scrapkeep
