// The one include of the Windows headers; the build sets UNICODE, NOMINMAX, WIN32_LEAN_AND_MEAN
// and _WIN32_WINNT.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <string>

// The signed coordinates of a point packed in an LPARAM (multi-monitor desktops go negative).
inline int PointX(LPARAM lp) {
  return static_cast<short>(LOWORD(lp));
}
inline int PointY(LPARAM lp) {
  return static_cast<short>(HIWORD(lp));
}

// A window's text whole (an edit's content, a dialog item's text); empty for no window.
inline std::wstring WindowTextOf(HWND window) {
  if (!window) return {};
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
}
