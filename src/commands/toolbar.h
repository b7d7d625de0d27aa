// The toolbar with its twelve buttons, image list and tooltips.
#pragma once

#include <string>

#include "platform/win.h"

namespace scrapkeep {

extern HWND Toolbar;
extern HIMAGELIST ToolbarImages;

void CreateToolbar();

// The tooltip of a button, worded after the current options; empty for other ids.
std::wstring ToolTipText(int id);

}  // namespace scrapkeep
