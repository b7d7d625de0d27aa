#include "mainwindow/layout.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "app/box_placement.h"
#include "app/dpi.h"
#include "app/screen_fit.h"
#include "app/start_stamps.h"
#include "app/trace.h"
#include "commands/toolbar.h"
#include "history/byte_scan.h"
#include "history/history_store.h"
#include "mainwindow/main_window.h"
#include "platform/handles.h"
#include "settings/list_font.h"
#include "settings/numbers.h"
#include "settings/settings_file.h"
#include "view/history_list.h"

namespace scrapkeep {

namespace {

// At 96 DPI; the layout scales them to the main window's DPI.
constexpr int ListTop = 52;
constexpr int VerticalAllowance = 70;
constexpr int ScrollBarAllowance = 18;
// Wider than any screen at any DPI.
constexpr int SpreadWidth = 9999;

// A header item keeps three edge widths free on either side of its text; one more on either
// side spares the text from rounding.
int HeaderMargins() {
  return 2 * 4 * GetSystemMetrics(SM_CXEDGE);
}

// The client size of the last layout: a change of it repaints the whole window.
SIZE LaidOutClient{};

bool LayoutHeld = false;

int ColumnWidth(int column) {
  return static_cast<int>(SendMessageW(ListView, LVM_GETCOLUMNWIDTH, column, 0));
}
// The list lays itself out again on every width it is given, even the one it has.
void SetColumnWidth(int column, int width) {
  if (ColumnWidth(column) != width) SendMessageW(ListView, LVM_SETCOLUMNWIDTH, column, width);
}

// What the spread Content column found: the list's state that decides it, and the width the
// column then took.
struct Spread {
  HWND list = nullptr;
  SIZE client{};
  HFONT font = nullptr;
  LRESULT exStyle = 0;
  std::array<int, 3> widths{};
  int rows = 0;
  bool scrollBar = false;
  int content = 0;
};
Spread LastSpread;

SIZE ClientSize(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {r.right - r.left, r.bottom - r.top};
}

// An auto-sized column's width depends on its widest text only. The widest text of each of the
// three auto-sized columns is found by summing character widths, which is how the text is
// measured; the widths are then measured on those texts alone, and used again while they, the
// font and the styles stay the same, instead of letting the list measure every row.
struct AutoWidths {
  HFONT font = nullptr;
  LRESULT exStyle = 0;
  HWND list = nullptr;
  long long widest[3] = {-1, -1, -1};
  std::wstring widestText[3];
  int width[3] = {0, 0, 0};  // columns 1, 3 and 4
  bool operator==(const AutoWidths& o) const {
    return font == o.font && exStyle == o.exStyle && list == o.list && widest[0] == o.widest[0] &&
           widest[1] == o.widest[1] && widest[2] == o.widest[2];
  }
};
AutoWidths LastAutoWidths;

// The width of a number's text as the list shows it (" 12"), from the character widths.
long long NumberWidth(long long value, const INT* widths) {
  long long sum = widths[value < 0 ? L'-' : L' '];
  unsigned long long v = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                   : static_cast<unsigned long long>(value);
  do {
    sum += widths[L'0' + v % 10];
    v /= 10;
  } while (v);
  return sum;
}

// The widest texts found over the listed records, kept between layouts: while the history has
// only grown and the list shows every record under the same options and font, the records
// measured before keep their widths and only the new ones are measured.
struct MeasuredRecords {
  HFONT font = nullptr;
  LRESULT exStyle = 0;
  HWND list = nullptr;
  std::uint64_t edits = 0;
  bool everyRecord = false;
  ListOptions options;
  int upTo = 0;  // with everyRecord, records 1..upTo are measured
  long long widest[3] = {-1, -1, -1};
  // The widest record number and line count, and the record of the widest stamp.
  long long widestNumber[2] = {0, 0};
  int widestStamp = 0;
};
MeasuredRecords Measured;

bool EqualDigits(const INT* widths) {
  for (wchar_t d = L'1'; d <= L'9'; ++d)
    if (widths[d] != widths[L'0']) return false;
  return true;
}

bool SameOptions(const ListOptions& a, const ListOptions& b) {
  return a.showContext == b.showContext && (!a.showContext || a.contextSize == b.contextSize);
}

bool WidestTexts(AutoWidths& key) {
  const RowModel& rows = ListedRows();
  const WindowDC screen(ListView);
  const HDC dc = screen.Get();
  const SelectedObject font(dc, key.font);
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
  // The stamp's width straight from its bytes where each byte is one character below 256.
  const ByteFold& chars = AnsiCharacters();
  const bool singleByte = AsciiBytesAreCharacters();
  auto addNumbers = [&](int r) {
    const long long values[2] = {r, History.LineCount(static_cast<std::size_t>(r))};
    for (int c = 0; c < 2; ++c) {
      const long long w = NumberWidth(values[c], widths);
      if (w > Measured.widest[c]) {
        Measured.widest[c] = w;
        Measured.widestNumber[c] = values[c];
      }
    }
  };
  auto addStamp = [&](int r) {
    const std::string_view record = History.Element(static_cast<std::size_t>(r));
    long long stamp = 0;
    bool measured = singleByte;
    for (std::size_t i = 0; measured && i < record.size() && i < StampLength; ++i) {
      const wchar_t c = chars[static_cast<unsigned char>(record[i])];
      if (c == L'\0') break;
      if (c < 256)
        stamp += widths[c];
      else
        measured = false;
    }
    if (!measured) stamp = measure(CellTextOfRecordRow(r, 4));
    if (stamp > Measured.widest[2]) {
      Measured.widest[2] = stamp;
      Measured.widestStamp = r;
    }
  };
  auto add = [&](int r) {
    addNumbers(r);
    addStamp(r);
  };
  // With every record listed (in either order, with or without context rows) and digits of one
  // width, the widest record number is the newest listed record's, the widest line count the
  // largest (a record of no lines, which context rows leave out, is never the widest), and the
  // stamps of the usual shape are all as wide as one of them: only the stamps of another shape
  // are measured one by one. No other record's bytes are visited.
  auto addFromShapes = [&] {
    if (rows.ListedCount() == 0) return;
    const auto listed = [&](std::uint32_t r) {
      return RowModel::RowsOf(History, rows.Options(), static_cast<int>(r)) > 0;
    };
    const long long values[2] = {rows.NewestListed(), History.MaxLineCount()};
    for (int c = 0; c < 2; ++c) {
      Measured.widest[c] = NumberWidth(values[c], widths);
      Measured.widestNumber[c] = values[c];
    }
    const std::vector<std::uint32_t>& odd = History.OddStamps();
    const auto n = static_cast<std::uint32_t>(RecordCount());
    std::size_t k = 0;
    for (std::uint32_t r = 1; r <= n; ++r) {
      while (k < odd.size() && odd[k] < r) ++k;
      if ((k == odd.size() || odd[k] != r) && listed(r)) {
        addStamp(static_cast<int>(r));
        break;
      }
    }
    for (std::uint32_t r : odd)
      if (listed(r)) addStamp(static_cast<int>(r));
  };
  const int n = RecordCount();
  const bool grown = Measured.font == key.font && Measured.exStyle == key.exStyle &&
                     Measured.list == key.list && Measured.edits == History.Edits() &&
                     Measured.everyRecord && !rows.Filtered() &&
                     SameOptions(Measured.options, rows.Options()) && Measured.upTo <= n;
  if (grown) {
    for (int r = Measured.upTo + 1; r <= n; ++r)
      if (RowModel::RowsOf(History, rows.Options(), r) > 0) add(r);
  } else {
    Measured = MeasuredRecords{};
    Measured.font = key.font;
    Measured.exStyle = key.exStyle;
    Measured.list = key.list;
    Measured.edits = History.Edits();
    Measured.everyRecord = !rows.Filtered();
    Measured.options = rows.Options();
    bool fromShapes = !rows.Filtered() && EqualDigits(widths);
    if (fromShapes) {
      try {
        addFromShapes();
      } catch (const std::bad_alloc&) {
        fromShapes = false;  // no room to find the shapes: every record is measured instead
      }
    }
    if (!fromShapes) {
      // Each record's stamp lies hundreds of bytes from the last: fetched some records ahead.
      const std::vector<std::uint32_t>& order = rows.Records();
      constexpr std::size_t Ahead = 8;
      for (std::size_t k = 0; k < order.size(); ++k) {
        if (k + Ahead < order.size()) Prefetch(History.Element(order[k + Ahead]).data());
        add(static_cast<int>(order[k]));
      }
    }
  }
  Measured.upTo = n;
  const int columns[3] = {1, 3, 4};
  for (int c = 0; c < 3; ++c) key.widest[c] = Measured.widest[c];
  for (int c = 0; c < 2; ++c)
    key.widestText[c] = Measured.widest[c] >= 0 ? NumberText(Measured.widestNumber[c]) : L"";
  key.widestText[2] =
      Measured.widestStamp ? CellTextOfRecordRow(Measured.widestStamp, columns[2]) : L"";
  return true;
}

}  // namespace

int HeaderTextWidth(int column) {
  const HWND header = reinterpret_cast<HWND>(SendMessageW(ListView, LVM_GETHEADER, 0, 0));
  if (!header) return 0;
  wchar_t text[64] = {};
  HDITEMW item{};
  item.mask = HDI_TEXT;
  item.pszText = text;
  item.cchTextMax = 64;
  if (!SendMessageW(header, HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item))) return 0;
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(header, WM_GETFONT, 0, 0));
  if (!font) font = reinterpret_cast<HFONT>(SendMessageW(ListView, WM_GETFONT, 0, 0));
  const WindowDC screen(header);
  const SelectedObject selected(screen.Get(), font);
  SIZE size{};
  GetTextExtentPoint32W(screen.Get(), text, lstrlenW(text), &size);
  return size.cx + HeaderMargins();
}

namespace {

// A hidden list like the history list, holding one row of the widest texts: auto-sizing its
// columns gives the widths the history list would measure over all its rows, at the cost of
// one row.
HWND MeasuringList = nullptr;

void MeasureLikeTheList(const AutoWidths& key, int widths[3]) {
  if (!MeasuringList || !IsWindow(MeasuringList) || GetParent(MeasuringList) != MainDialog) {
    MeasuringList = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | LVS_REPORT | LVS_SINGLESEL, 0,
                                    0, 100, 100, MainDialog, nullptr, nullptr, nullptr);
    // Never shown: it keeps no scroll bars or painting up to date for the widths it is given
    // (under Wine each column and each width laid it out again, 4 to 7 ms at the start).
    SendMessageW(MeasuringList, WM_SETREDRAW, FALSE, 0);
    for (int c = 0; c < 4; ++c) {
      wchar_t header[64] = {};
      LVCOLUMNW col{};
      col.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
      col.pszText = header;
      col.cchTextMax = 64;
      SendMessageW(ListView, LVM_GETCOLUMNW, c, reinterpret_cast<LPARAM>(&col));
      col.iSubItem = c;
      SendMessageW(MeasuringList, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col));
    }
  }
  SendMessageW(MeasuringList, WM_SETFONT, reinterpret_cast<WPARAM>(key.font), FALSE);
  SendMessageW(MeasuringList, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, key.exStyle);
  if (key.exStyle & LVS_EX_CHECKBOXES) FitCheckBoxImages(MeasuringList);
  SendMessageW(MeasuringList, LVM_DELETEALLITEMS, 0, 0);
  if (RowCount() > 0) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.pszText = const_cast<wchar_t*>(key.widestText[0].c_str());
    SendMessageW(MeasuringList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    const std::pair<int, const std::wstring*> cells[] = {{2, &key.widestText[1]},
                                                         {3, &key.widestText[2]}};
    for (const auto& [column, text] : cells) {
      LVITEMW cell{};
      cell.iSubItem = column;
      cell.pszText = const_cast<wchar_t*>(text->c_str());
      SendMessageW(MeasuringList, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&cell));
    }
  }
  const auto set = [](int column, int width) {
    SendMessageW(MeasuringList, LVM_SETCOLUMNWIDTH, column, width);
  };
  const auto get = [](int column) {
    return static_cast<int>(SendMessageW(MeasuringList, LVM_GETCOLUMNWIDTH, column, 0));
  };
  set(0, LVSCW_AUTOSIZE_USEHEADER);
  set(2, LVSCW_AUTOSIZE_USEHEADER);
  set(1, SpreadWidth);
  set(3, LVSCW_AUTOSIZE_USEHEADER);
  const int lastByHeader = get(3);
  // Some platforms size a last column by its header alone when no free width is left: its
  // contents are measured on their own.
  set(3, LVSCW_AUTOSIZE);
  const int lastByContents = get(3);
  // Some platforms' auto-size leaves a column narrower than its header ("It..."): a column
  // always holds its header's text.
  widths[0] = std::max(get(0), HeaderTextWidth(0));
  widths[1] = std::max(get(2), HeaderTextWidth(2));
  widths[2] = std::max({lastByHeader, lastByContents, HeaderTextWidth(3)});
}

// Whether the list holds more than twice the rows its client area shows, counted as though
// it had no horizontal scroll bar, below its header.
bool RowsOverflowTheList() {
  const int rows = RowCount();
  if (rows <= 0) return false;
  RECT row{};
  row.left = LVIR_BOUNDS;
  if (!SendMessageW(ListView, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row))) return false;
  const long height = row.bottom - row.top;
  if (height <= 0) return false;
  RECT client{};
  GetClientRect(ListView, &client);
  long room = client.bottom - client.top;
  if (GetWindowLongW(ListView, GWL_STYLE) & WS_HSCROLL) room += GetSystemMetrics(SM_CYHSCROLL) * 2;
  return static_cast<long long>(rows) * height > 2LL * room + 2LL * height;
}

}  // namespace

void SetClientSize(HWND window, int width, int height) {
  RECT r{0, 0, width, height};
  AdjustWindowRectForDpi(r, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)),
                         static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)),
                         WindowDpi(window));
  SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER);
}

void PlaceMainWindow(int left, int top) {
  if (MainDialog) SetWindowPos(MainDialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// The main window kept where its caption and client area lie inside the work area of the
// screen it is on or nearest to (its frame may reach past the edge there); otherwise brought
// back whole, frame included, and cut only where it cannot fit. A place saved on a smaller
// screen, on one that is gone, or typed by hand is mended so.
void KeepMainWindowOnScreen() {
  if (!MainDialog || IsIconic(MainDialog) || IsZoomed(MainDialog)) return;
  RECT outer{};
  RECT client{};
  GetWindowRect(MainDialog, &outer);
  GetClientRect(MainDialog, &client);
  MapWindowPoints(MainDialog, nullptr, reinterpret_cast<POINT*>(&client), 2);
  // The caption starts below the top frame, which is as thick as the bottom one.
  const long frame = outer.bottom - client.bottom;
  const Area box{outer.left, outer.top, outer.right, outer.bottom};
  const Area seen{client.left, outer.top + frame, client.right, client.bottom};
  const RECT work = WorkAreaNearest(outer);
  const Area kept = KeepSeenPartInside(box, seen, {work.left, work.top, work.right, work.bottom});
  if (kept == box) return;
  SetWindowPos(MainDialog, nullptr, kept.left, kept.top, kept.right - kept.left,
               kept.bottom - kept.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void SizeMainWindow(int width, int height) {
  if (!MainDialog) return;
  SetClientSize(MainDialog, MainScale(width), MainScale(height));
  KeepMainWindowOnScreen();
}

bool MainWindowPlacement(POINT& corner, SIZE& client) {
  if (!MainDialog || IsIconic(MainDialog) || IsZoomed(MainDialog)) return false;
  RECT outer{};
  GetWindowRect(MainDialog, &outer);
  corner = {outer.left, outer.top};
  const SIZE physical = ClientSize(MainDialog);
  client = {Unscale(physical.cx, MainDpi()), Unscale(physical.cy, MainDpi())};
  return true;
}

void HoldLayout(bool held) {
  LayoutHeld = held;
}

void ResizeWindow() {
  Trace("RESIZEWINDOW");
  if (LayoutHeld || !MainDialog || !ListView) return;
  const SIZE client = ClientSize(MainDialog);
  SetWindowPos(ListView, nullptr, 0, MainScale(ListTop), client.cx,
               client.cy - MainScale(VerticalAllowance), SWP_NOMOVE | SWP_NOZORDER);
  // Growing the window uncovers parts that the window paints over its children, among them the
  // status bar and the list's old scroll bar: after a change of size everything paints again.
  const bool resized = client.cx != LaidOutClient.cx || client.cy != LaidOutClient.cy;
  LaidOutClient = client;
  struct RepaintAtEnd {
    bool on;
    ~RepaintAtEnd() {
      if (on)
        RedrawWindow(MainDialog, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
  } repaint{resized};
  FitCheckBoxImages(nullptr);
  AutoWidths key;
  key.font = reinterpret_cast<HFONT>(SendMessageW(ListView, WM_GETFONT, 0, 0));
  key.exStyle = SendMessageW(ListView, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
  key.list = ListView;
  WidestTexts(key);
  if (!(key == LastAutoWidths)) {
    MeasureLikeTheList(key, key.width);
    LastAutoWidths = key;
  }
  StartStamp("columns measured");
  const int w1 = LastAutoWidths.width[0];
  const int w3 = LastAutoWidths.width[1];
  const int w4 = LastAutoWidths.width[2];
  SetColumnWidth(0, w1);
  SetColumnWidth(2, w3);
  SetColumnWidth(3, w4);
  // The spread column can bring up the scroll bars, which the width below takes into account.
  // The list redraws itself on every change of the column, so the spread is skipped when it
  // would find what it found last time: the same list, widths and rows, or more rows where the
  // vertical scroll bar was already there.
  Spread now;
  now.list = ListView;
  now.client = client;
  now.font = key.font;
  now.exStyle = key.exStyle;
  now.widths = {w1, w3, w4};
  now.rows = RowCount();
  const bool same =
      LastSpread.list == now.list && LastSpread.client.cx == now.client.cx &&
      LastSpread.client.cy == now.client.cy && LastSpread.font == now.font &&
      LastSpread.exStyle == now.exStyle && LastSpread.widths == now.widths &&
      (LastSpread.rows == now.rows || (LastSpread.rows < now.rows && LastSpread.scrollBar)) &&
      ColumnWidth(1) == LastSpread.content;
  if (same) {
    LastSpread.rows = now.rows;
    return;
  }
  // Rows that fill the list's height twice over bring the vertical scroll bar whatever the
  // widths: the list is not spread to find out (each width it is given lays it out again).
  now.scrollBar = RowsOverflowTheList();
  if (!now.scrollBar) {
    SendMessageW(ListView, LVM_SETCOLUMNWIDTH, 1, SpreadWidth);
    now.scrollBar = (GetWindowLongW(ListView, GWL_STYLE) & WS_VSCROLL) != 0;
  }
  now.content = client.cx - w1 - w3 - w4 - (now.scrollBar ? MainScale(ScrollBarAllowance) : 0);
  SendMessageW(ListView, LVM_SETCOLUMNWIDTH, 1, now.content);
  LastSpread = now;
  StartStamp("laid out the list");
}

namespace {

// The font of the toolbar and the status bar after a change of DPI: the dialogs' own at the new
// DPI (until then they use the main window's, made for the DPI it was created at).
FontHandle ScaledDialogFont;

}  // namespace

void OnDpiChanged(UINT dpi, const RECT& suggested) {
  Trace("ONDPICHANGED");
  if (dpi == 0 || !MainDialog) return;
  SetMainDpi(dpi);
  FontHandle font(CreateDialogFont(dpi));
  if (font.Valid()) {
    ScaleToolbar(font.Get());
    if (StatusBar) SendMessageW(StatusBar, WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), FALSE);
    ScaledDialogFont = std::move(font);
  }
  ApplyListFont();
  if (ListView)
    SetWindowPos(ListView, nullptr, 0, MainScale(ListTop), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(MainDialog, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // The bars follow the window's size; an unchanged size sends no size message.
  RECT client{};
  GetClientRect(MainDialog, &client);
  const LPARAM size = MAKELPARAM(client.right, client.bottom);
  if (Toolbar) SendMessageW(Toolbar, WM_SIZE, SIZE_RESTORED, size);
  if (StatusBar) SendMessageW(StatusBar, WM_SIZE, SIZE_RESTORED, size);
  ResizeWindow();
}

void RevealRowWhole(int row) {
  if (!ListView || row < 1 || row > RowCount()) return;
  SendMessageW(ListView, LVM_ENSUREVISIBLE, row - 1, FALSE);
  // The list takes a row that its client area holds for visible, but the status bar may cover
  // the list's last pixels: the list scrolls on, a line at a time, until the row lies above it.
  RECT client{};
  GetClientRect(ListView, &client);
  long limit = client.bottom;
  if (StatusBar && IsWindowVisible(StatusBar)) {
    RECT status{};
    GetWindowRect(StatusBar, &status);
    MapWindowPoints(nullptr, ListView, reinterpret_cast<POINT*>(&status), 2);
    limit = std::min(limit, status.top);
  }
  for (int step = 0; step < 4; ++step) {
    RECT r{};
    r.left = LVIR_BOUNDS;
    if (!SendMessageW(ListView, LVM_GETITEMRECT, row - 1, reinterpret_cast<LPARAM>(&r))) return;
    const long height = r.bottom - r.top;
    // A row taller than the room left is kept with its top in view.
    if (r.bottom <= limit || height <= 0 || r.top - height < 0) return;
    SendMessageW(ListView, LVM_SCROLL, 0, height);
  }
}

void ToggleCompactWindow() {
  Trace("TOGGLECOMPACTWINDOW");
  // The sizes in the settings count pixels at 96 DPI.
  const SIZE client = ClientSize(MainDialog);
  if (client.cx == MainScale(Settings.MiniX) || client.cy == MainScale(Settings.MiniY)) {
    SetClientSize(MainDialog, MainScale(Settings.OldW), MainScale(Settings.OldH));
  } else {
    Settings.OldW = Unscale(client.cx, MainDpi());
    Settings.OldH = Unscale(client.cy, MainDpi());
    SetClientSize(MainDialog, MainScale(Settings.MiniX), MainScale(Settings.MiniY));
  }
  KeepMainWindowOnScreen();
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
  // A window that is not topmost stays as it is when it is made not topmost (the start's case,
  // about 0.4 ms under Wine).
  if (Settings.AppOnTop != 1 && !(GetWindowLongW(MainDialog, GWL_EXSTYLE) & WS_EX_TOPMOST)) return;
  SetWindowPos(MainDialog, Settings.AppOnTop == 1 ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE);
}

}  // namespace scrapkeep
