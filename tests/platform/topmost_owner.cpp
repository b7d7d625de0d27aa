// Shows, without any of the program's code, why "Application On Top" cannot take effect under
// Wine 8 once a toolbar tooltip has been shown: a window that owns a topmost popup lying above it
// in the z-order is not made topmost by SetWindowPos(HWND_TOPMOST), with or without
// SWP_NOOWNERZORDER, although the call succeeds.
//
// A tooltip of the common controls is a topmost popup owned by the window of its tool; once it
// has been shown it stays above its owner, hidden. Wine's SetWindowPos first moves the owned
// popups above the window to HWND_TOPMOST and then links the window just after the last of them
// (dlls/win32u/window.c, swp_owner_popups); the server then marks the window topmost only when
// the window after it is topmost too (server/window.c, link_window), which an ordinary desktop's
// next window is not. Windows makes the owner topmost in the same situation.
//
// Built with the windows preset as build/windows/tests/topmost_owner.exe; run it under Wine:
//   wine build/windows/tests/topmost_owner.exe
// It prints one line for each case and whether the window became topmost.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>

namespace {

bool Topmost(HWND window) {
  return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

void Pump(DWORD milliseconds) {
  const DWORD end = GetTickCount() + milliseconds;
  MSG msg;
  while (static_cast<LONG>(end - GetTickCount()) > 0) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(10);
  }
}

// Makes a fresh window topmost, after showing a tooltip it owns (and hiding it again) when asked.
bool Case(bool tooltipShown, UINT extraFlags) {
  HWND window = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                                300, 200, nullptr, nullptr, nullptr, nullptr);
  Pump(200);
  HWND tip = nullptr;
  if (tooltipShown) {
    tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0,
                          0, 0, window, nullptr, nullptr, nullptr);
    // What the tooltip does to show itself and to hide again.
    SetWindowPos(tip, HWND_TOPMOST, 120, 120, 80, 20, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Pump(200);
    SetWindowPos(tip, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    Pump(200);
  }
  const BOOL done =
      SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | extraFlags);
  const bool topmost = Topmost(window);
  std::printf("%-46s SetWindowPos %s, topmost: %s\n",
              tooltipShown
                  ? (extraFlags ? "after a tooltip, SWP_NOOWNERZORDER:" : "after a tooltip:")
                  : "no tooltip shown:",
              done ? "succeeded" : "failed", topmost ? "yes" : "NO");
  if (tip) DestroyWindow(tip);
  DestroyWindow(window);
  return topmost;
}

}  // namespace

int main() {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  const bool plain = Case(false, 0);
  const bool afterTip = Case(true, 0);
  const bool noOwnerOrder = Case(true, SWP_NOOWNERZORDER);
  std::printf(
      plain && !afterTip && !noOwnerOrder
          ? "The platform leaves a window that owns a shown tooltip below the topmost band.\n"
          : "The platform makes the window topmost in every case.\n");
  return 0;
}
