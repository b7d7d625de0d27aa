// The one include of the Windows headers; the build sets UNICODE, NOMINMAX, WIN32_LEAN_AND_MEAN
// and _WIN32_WINNT.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

// The signed coordinates of a point packed in an LPARAM (multi-monitor desktops go negative).
inline int PointX(LPARAM lp) {
  return static_cast<short>(LOWORD(lp));
}
inline int PointY(LPARAM lp) {
  return static_cast<short>(HIWORD(lp));
}
