// The DPI of the program's windows: every pixel figure of the program is given at 96 DPI and
// scaled to the DPI of the window it is used in (Scale, app/dpi_scale.h).
#pragma once

#include "app/dpi_scale.h"
#include "platform/win.h"

namespace scrapkeep {

// The DPI of the window's monitor where the platform tells it per window, otherwise the
// screen's (a null window: the screen's).
UINT WindowDpi(HWND window);

// The DPI of a monitor where the platform tells it per monitor, otherwise the screen's.
UINT MonitorDpi(HMONITOR monitor);

// The DPI the main window's layout uses: the main window's, as it was when the window was made
// or as its last WM_DPICHANGED said.
UINT MainDpi();
void SetMainDpi(UINT dpi);

// A 96-DPI figure at the main window's DPI.
inline int MainScale(int px96) {
  return Scale(px96, MainDpi());
}

// AdjustWindowRectEx at the given DPI, where the platform can compute a frame per DPI.
void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi);

// GetSystemMetrics and the non-client metrics (the message font among them) at the given DPI,
// where the platform gives them per DPI; otherwise the system's.
int SystemMetricForDpi(int index, UINT dpi);
NONCLIENTMETRICSW NonClientMetricsForDpi(UINT dpi);

// Asks the dialog manager to leave a dialog's fonts and sizes alone on a change of DPI: the
// program lays out its own windows then. Does nothing where the platform has no such request.
void KeepDialogLayoutOnDpiChange(HWND dialog);

// A font like the dialogs' own ("MS Sans Serif", 8 points, normal weight) at the given DPI, and
// its description.
HFONT CreateDialogFont(UINT dpi);
LOGFONTW DialogLogFont(UINT dpi);

}  // namespace scrapkeep
