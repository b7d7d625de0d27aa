#include "mainwindow/tray.h"

#include <windowsx.h>

#include <iterator>

#include "app/main_handles.h"
#include "commands/menus.h"
#include "commands/option_toggles.h"
#include "platform/late_libraries.h"
#include "settings/settings_file.h"

namespace scrapkeep {

namespace {

// Whether the shell took version 4: then wParam of the icon's messages is a point.
bool Version4 = false;

// The icon's last two button events and when the last came: the shell ends a left click with
// NIN_SELECT and a right click with WM_CONTEXTMENU right after the button's release.
UINT LastButtonEvent = 0;
UINT ButtonEventBefore = 0;
DWORD LastButtonTime = 0;

// While the icon's menu is open: the events that the shell sends meanwhile open no second one.
bool TrayMenuOpen = false;

// The window that owns the icon's menu while the main window is hidden: a menu takes the keys
// and closes on a click elsewhere only while its owner is the foreground window, which a hidden
// window cannot become (nor, under Wine, a window outside the screen). It is shown while the
// menu is open, one pixel under the menu's corner, so the user never sees it; owned by the main
// window, it goes with it.
HWND MenuOwner = nullptr;

// Under Wine the taskbar takes the X keyboard focus when it is clicked, and the program's own
// request for it, stamped a few milliseconds behind the X server's clock, can lose to that
// click: while the menu is open the owner asks for the keyboard again a few times, in the first
// half second (a user's first key comes later).
constexpr UINT_PTR FocusAgainTimer = 1;
constexpr UINT FocusAgainAfterMs[] = {40, 80, 180, 300};
int FocusAgainStep = 0;

void AskForTheKeyboardAgainSoon(HWND owner, int step) {
  FocusAgainStep = step;
  if (step < static_cast<int>(std::size(FocusAgainAfterMs)))
    SetTimer(owner, FocusAgainTimer, FocusAgainAfterMs[step], nullptr);
  else
    KillTimer(owner, FocusAgainTimer);
}

LRESULT CALLBACK MenuOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == FocusAgainTimer) {
    if (GetForegroundWindow() == window) {
      SetFocus(nullptr);
      SetFocus(window);
    }
    AskForTheKeyboardAgainSoon(window, FocusAgainStep + 1);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND ShownMenuOwner(POINT corner) {
  if (!MenuOwner || !IsWindow(MenuOwner)) {
    static const wchar_t* const className = L"ScrapkeepTrayMenuOwner";
    WNDCLASSW wc{};
    if (!GetClassInfoW(Instance(), className, &wc)) {
      wc.lpfnWndProc = MenuOwnerProc;
      wc.hInstance = Instance();
      wc.lpszClassName = className;
      RegisterClassW(&wc);
    }
    MenuOwner = CreateWindowExW(WS_EX_TOOLWINDOW, className, L"Scrapkeep", WS_POPUP, 0, 0, 1, 1,
                                MainDialog, nullptr, Instance(), nullptr);
    if (!MenuOwner) return MainDialog;
  }
  SetWindowPos(MenuOwner, HWND_TOP, corner.x - 1, corner.y - 1, 1, 1, SWP_SHOWWINDOW);
  AskForTheKeyboardAgainSoon(MenuOwner, 0);
  return MenuOwner;
}

void OpenTrayMenu(POINT at) {
  if (TrayMenuOpen) return;
  TrayMenuOpen = true;
  RefreshValueItems();
  // The main window owns the menu while it is shown, as from its toolbar.
  const bool hidden = !IsWindowVisible(MainDialog);
  const HWND owner = hidden ? ShownMenuOwner(at) : MainDialog;
  ShowSettingsMenuFromTray(at, owner);
  if (owner != MainDialog && IsWindow(owner)) {
    KillTimer(owner, FocusAgainTimer);
    ShowWindow(owner, SW_HIDE);
  }
  TrayMenuOpen = false;
}

POINT CursorPoint() {
  POINT cursor{};
  GetCursorPos(&cursor);
  return cursor;
}

// Whether this event ends a click of the icon whose button's release came just before (and,
// when given, whose press came before that).
bool EndsAClick(UINT previous, UINT before, DWORD previousTime, UINT release, UINT press = 0) {
  return previous == release && (!press || before == press) &&
         GetTickCount() - previousTime <= GetDoubleClickTime();
}

}  // namespace

void UseTrayIconVersion4(const NOTIFYICONDATAW& icon) {
  NOTIFYICONDATAW version = icon;
  version.uVersion = NOTIFYICON_VERSION_4;
  Version4 = NotifyIcon(NIM_SETVERSION, &version) != FALSE;
}

void OnTrayIcon(WPARAM wParam, LPARAM lParam) {
  const UINT event = LOWORD(lParam);
  const UINT previous = LastButtonEvent;
  const UINT before = ButtonEventBefore;
  const DWORD previousTime = LastButtonTime;
  if (event != WM_MOUSEMOVE) {
    ButtonEventBefore = LastButtonEvent;
    LastButtonEvent = event;
    LastButtonTime = GetTickCount();
  }
  switch (event) {
    case WM_RBUTTONDOWN:
      OpenTrayMenu(CursorPoint());
      break;
    case WM_LBUTTONDBLCLK:
      SwitchSysTray();
      break;
    case WM_CONTEXTMENU:
      // The press of a right click opened the menu; the second press of a double click did not.
      if (EndsAClick(previous, before, previousTime, WM_RBUTTONUP, WM_RBUTTONDOWN)) break;
      OpenTrayMenu(Version4 ? POINT{GET_X_LPARAM(wParam), GET_Y_LPARAM(wParam)} : CursorPoint());
      break;
    case NIN_SELECT:
      // A single left click stays without effect.
      if (EndsAClick(previous, before, previousTime, WM_LBUTTONUP)) break;
      [[fallthrough]];
    case NIN_KEYSELECT:
      // Brings the window back; the shell may send the keyboard's choice twice.
      if (Settings.SysTray == 1) SwitchSysTray();
      break;
    default:
      break;
  }
}

}  // namespace scrapkeep
