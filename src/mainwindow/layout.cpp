#include "mainwindow/layout.h"

#include "mainwindow/main_window.h"
#include "settings/settings_file.h"

namespace scrapkeep {

namespace {

constexpr int ListTop = 52;
constexpr int VerticalAllowance = 70;
constexpr int ScrollBarAllowance = 18;
constexpr int SpreadWidth = 9999;

void SetColumnWidth(int column, int width) {
  SendMessageW(ListView, LVM_SETCOLUMNWIDTH, column, width);
}
int ColumnWidth(int column) {
  return static_cast<int>(SendMessageW(ListView, LVM_GETCOLUMNWIDTH, column, 0));
}

SIZE ClientSize(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {r.right - r.left, r.bottom - r.top};
}

}  // namespace

void SetClientSize(HWND window, int width, int height) {
  RECT r{0, 0, width, height};
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)));
  SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER);
}

void ResizeWindow() {
  if (!MainDialog || !ListView) return;
  const SIZE client = ClientSize(MainDialog);
  SetWindowPos(ListView, nullptr, 0, ListTop, client.cx, client.cy - VerticalAllowance,
               SWP_NOMOVE | SWP_NOZORDER);
  SetColumnWidth(0, LVSCW_AUTOSIZE_USEHEADER);
  SetColumnWidth(2, LVSCW_AUTOSIZE_USEHEADER);
  const int w1 = ColumnWidth(0);
  const int w3 = ColumnWidth(2);
  SetColumnWidth(1, SpreadWidth);
  SetColumnWidth(3, LVSCW_AUTOSIZE_USEHEADER);
  const int w4 = ColumnWidth(3);
  int content = client.cx - w1 - w3 - w4;
  if (GetWindowLongW(ListView, GWL_STYLE) & WS_VSCROLL) content -= ScrollBarAllowance;
  SetColumnWidth(1, content);
}

void ToggleCompactWindow() {
  const SIZE client = ClientSize(MainDialog);
  if (client.cx == Settings.MiniX || client.cy == Settings.MiniY) {
    SetClientSize(MainDialog, Settings.OldW, Settings.OldH);
  } else {
    Settings.OldW = client.cx;
    Settings.OldH = client.cy;
    SetClientSize(MainDialog, Settings.MiniX, Settings.MiniY);
  }
}

bool OnNonClientDoubleClick() {
  RECT outer{};
  GetWindowRect(MainDialog, &outer);
  if (outer.left > 0 && outer.top > 0) {
    ToggleCompactWindow();
    return true;
  }
  return false;
}

void SetOnTop() {
  SetWindowPos(MainDialog, Settings.AppOnTop == 1 ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE);
}

}  // namespace scrapkeep
