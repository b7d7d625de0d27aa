#include "mainwindow/layout.h"

#include <algorithm>

#include "mainwindow/main_window.h"
#include "mainwindow/trace.h"
#include "settings/settings_file.h"
#include "view/history_list.h"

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

// An auto-sized column's width depends on its widest text only. The widest text of each of the
// three auto-sized columns is found by summing character widths, which is how the text is
// measured, and while those and the font and styles stay the same the widths measured last time
// are used again instead of letting the list measure every row anew.
struct AutoWidths {
  HFONT font = nullptr;
  LRESULT exStyle = 0;
  HWND list = nullptr;
  long long widest[3] = {-1, -1, -1};
  int width[3] = {0, 0, 0};  // columns 1, 3 and 4
  bool operator==(const AutoWidths& o) const {
    return font == o.font && exStyle == o.exStyle && list == o.list && widest[0] == o.widest[0] &&
           widest[1] == o.widest[1] && widest[2] == o.widest[2];
  }
};
AutoWidths LastAutoWidths;

bool WidestTexts(AutoWidths& key) {
  const auto& rows = ListedRows();
  if (rows.empty() && RowCount() != 0) return false;
  HDC dc = GetDC(ListView);
  const HGDIOBJ old = SelectObject(dc, key.font);
  INT widths[256] = {};
  GetCharWidth32W(dc, 0, 255, widths);
  auto measure = [&](const std::wstring& text) -> long long {
    long long sum = 0;
    for (wchar_t c : text) {
      if (c < 256) {
        sum += widths[c];
      } else {
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return size.cx;
      }
    }
    return sum;
  };
  for (const ListRow& row : rows) {
    key.widest[0] = std::max(key.widest[0], measure(row.item));
    key.widest[1] = std::max(key.widest[1], measure(row.lines));
    key.widest[2] = std::max(key.widest[2], measure(row.stamp));
  }
  SelectObject(dc, old);
  ReleaseDC(ListView, dc);
  return true;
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
  Trace("RESIZEWINDOW");
  if (!MainDialog || !ListView) return;
  const SIZE client = ClientSize(MainDialog);
  SetWindowPos(ListView, nullptr, 0, ListTop, client.cx, client.cy - VerticalAllowance,
               SWP_NOMOVE | SWP_NOZORDER);
  AutoWidths key;
  key.font = reinterpret_cast<HFONT>(SendMessageW(ListView, WM_GETFONT, 0, 0));
  key.exStyle = SendMessageW(ListView, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
  key.list = ListView;
  const bool known = WidestTexts(key);
  int w1, w3, w4;
  if (known && key == LastAutoWidths) {
    w1 = LastAutoWidths.width[0];
    w3 = LastAutoWidths.width[1];
    w4 = LastAutoWidths.width[2];
    SetColumnWidth(0, w1);
    SetColumnWidth(2, w3);
    // The spread column can bring up the scroll bars, which the width below takes into account.
    SetColumnWidth(1, SpreadWidth);
    SetColumnWidth(3, w4);
  } else {
    SetColumnWidth(0, LVSCW_AUTOSIZE_USEHEADER);
    SetColumnWidth(2, LVSCW_AUTOSIZE_USEHEADER);
    w1 = ColumnWidth(0);
    w3 = ColumnWidth(2);
    SetColumnWidth(1, SpreadWidth);
    SetColumnWidth(3, LVSCW_AUTOSIZE_USEHEADER);
    w4 = ColumnWidth(3);
    key.width[0] = w1;
    key.width[1] = w3;
    key.width[2] = w4;
    LastAutoWidths = known ? key : AutoWidths{};
  }
  int content = client.cx - w1 - w3 - w4;
  if (GetWindowLongW(ListView, GWL_STYLE) & WS_VSCROLL) content -= ScrollBarAllowance;
  SetColumnWidth(1, content);
}

void ToggleCompactWindow() {
  Trace("TOGGLECOMPACTWINDOW");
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
  Trace("SETONTOP");
  SetWindowPos(MainDialog, Settings.AppOnTop == 1 ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE);
}

}  // namespace scrapkeep
