// The main window's arrangement and its compact and topmost modes.
#pragma once

#include "platform/win.h"

namespace scrapkeep {

void ResizeWindow();
// While held, ResizeWindow only traces: the main window's initialisation holds the layout, so
// that the size message after it lays the window out once, with the history loaded.
void HoldLayout(bool held);
void ToggleCompactWindow();
// Scrolls the list until the row (1-based) is shown whole, above the status bar too.
void RevealRowWhole(int row);
void SetOnTop();

// The width a list column needs to show its header's text whole: the text in the header's font
// and the margins the header keeps around it. No column is laid out narrower.
int HeaderTextWidth(int column);

// Resizes a window so that its client area is width x height, keeping position and z-order.
void SetClientSize(HWND window, int width, int height);

// Places the main window's outer top-left corner on the screen (screen pixels), and sizes its
// client area (pixels at 96 DPI, scaled to the window's DPI); a window whose caption or client
// area then reaches outside its screen's work area is moved (and cut where it cannot fit) just
// enough that they lie inside.
void PlaceMainWindow(int left, int top);
void SizeMainWindow(int width, int height);
// The main window's outer corner (screen pixels) and client size (pixels at 96 DPI), while it
// is neither minimised nor maximised; false otherwise (or when there is no window).
bool MainWindowPlacement(POINT& corner, SIZE& client);

// WM_DPICHANGED: the layout, the fonts and the toolbar's images at the new DPI, the window in
// the rectangle the platform suggests.
void OnDpiChanged(UINT dpi, const RECT& suggested);

// WM_NCLBUTTONDBLCLK: returns true when it toggled the compact size.
bool OnNonClientDoubleClick();

}  // namespace scrapkeep
