// The history list's font, made from FontName, FontSize and FontAttr, and its choice.
#pragma once

#include "platform/win.h"

namespace scrapkeep {

// Makes ListFont from the options and gives it to the list view.
void ApplyListFont();
// Gives the current ListFont to the list view again.
void ReapplyListFont();

// The font dialog; a font chosen there becomes ListFont, which the caller gives to the list.
void SelectListFont();
LRESULT CALLBACK FontDialogHook(int code, WPARAM wParam, LPARAM lParam);

}  // namespace scrapkeep
