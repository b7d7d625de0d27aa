// The main window's arrangement and its compact and topmost modes.
#pragma once

#include "platform/win.h"

namespace scrapkeep {

void ResizeWindow();
void ToggleCompactWindow();
void SetOnTop();

// Resizes a window so that its client area is width x height, keeping position and z-order.
void SetClientSize(HWND window, int width, int height);

// WM_NCLBUTTONDBLCLK: returns true when it toggled the compact size.
bool OnNonClientDoubleClick();

}  // namespace scrapkeep
