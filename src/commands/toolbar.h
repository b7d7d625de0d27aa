// The toolbar with its twelve buttons, image list and tooltips.
#pragma once

#include <string>

#include "platform/win.h"

namespace scrapkeep {

extern HWND Toolbar;
extern HIMAGELIST ToolbarImages;

void CreateToolbar();
// After a change of the main window's DPI: images at the new size, the new font, the buttons and
// separators measured again.
void ScaleToolbar(HFONT font);

// The tooltip of a button, worded after the current options; empty for other ids.
std::wstring ToolTipText(int id);

}  // namespace scrapkeep
