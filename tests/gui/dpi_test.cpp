// The main window and its boxes at the DPI of the run: every figure scaled from 96 DPI, every
// control inside its window, every text whole. The same tests run at 96 DPI and, through
// scripts/wine-dpi.sh, at 144 DPI, and on a 1920x1080 desktop at 96 and 192 DPI.
#include <gtest/gtest.h>

#include "record_text.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/box_placement.h"
#include "app/control_ids.h"
#include "app/dpi.h"
#include "commands/command_ids.h"
#include "commands/toolbar.h"
#include "mainwindow/layout.h"
#include "mainwindow/main_window.h"
#include "platform/handles.h"
#include "settings/list_font.h"
#include "settings/settings_file.h"
#include "test_support.h"
#include "view/search_dialog.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

constexpr char Stamp[] = "12-28-2024  23:58:59";

// The width of a text in a window's font.
int TextWidth(HWND window, const std::wstring& text) {
  const WindowDC dc(window);
  const SelectedObject font(dc.Get(),
                            reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc.Get(), text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

int FontHeight(HWND window) {
  const WindowDC dc(window);
  const SelectedObject font(dc.Get(),
                            reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc.Get(), &tm);
  return tm.tmHeight;
}

// The pixels of a window as the screen shows them.
std::vector<COLORREF> ScreenPixels(HWND window) {
  const RECT r = ScreenRect(window);
  const int w = r.right - r.left, h = r.bottom - r.top;
  const WindowDC screen(nullptr);
  const HDC dc = CreateCompatibleDC(screen.Get());
  const HBITMAP bitmap = CreateCompatibleBitmap(screen.Get(), w, h);
  const HGDIOBJ old = SelectObject(dc, bitmap);
  BitBlt(dc, 0, 0, w, h, screen.Get(), r.left, r.top, SRCCOPY);
  std::vector<COLORREF> pixels;
  pixels.reserve(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels.push_back(GetPixel(dc, x, y));
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return pixels;
}

// A control's rectangle in its dialog's client area.
RECT InClient(HWND control) {
  RECT r = ScreenRect(control);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Every visible control of the dialog lies inside its client area, and the text of every
// visible static and button fits its control (a button keeps a margin for its frame, a check
// box room for its box).
void ExpectControlsInsideAndTextsWhole(HWND dialog) {
  const SIZE client = Client(dialog);
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsWindowVisible(c)) continue;
    const RECT r = InClient(c);
    const std::wstring text = WindowText(c);
    SCOPED_TRACE(testing::Message() << "control " << GetDlgCtrlID(c) << " \""
                                    << std::string(text.begin(), text.end()) << "\"");
    if (r.right <= r.left || r.bottom <= r.top) continue;  // made invisible by its shape
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.right, client.cx);
    EXPECT_LE(r.bottom, client.cy);
    const std::wstring cls = UpperClassName(c);
    if (text.empty() || (cls != L"STATIC" && cls != L"BUTTON")) continue;
    const LONG style = GetWindowLongW(c, GWL_STYLE);
    const bool checkBox = (style & BS_TYPEMASK) == BS_AUTOCHECKBOX && cls == L"BUTTON";
    const int room = cls == L"STATIC" ? 0
                     : checkBox       ? GetSystemMetrics(SM_CXMENUCHECK) + 4
                                      : 2 * GetSystemMetrics(SM_CXEDGE);
    EXPECT_LE(TextWidth(c, text) + room, r.right - r.left) << "the text is cut";
    EXPECT_LE(FontHeight(c), r.bottom - r.top) << "the text is cut";
  }
}

// The Date-Time column holds a stamp of the list's font whole, and the list has no horizontal
// scroll bar.
void ExpectStampColumnWhole() {
  const std::wstring stamp(Stamp, Stamp + sizeof(Stamp) - 1);
  EXPECT_GE(Column(3), TextWidth(ListView, stamp)) << "the stamp is cut";
  EXPECT_FALSE(GetWindowLongW(ListView, GWL_STYLE) & WS_HSCROLL);
}

std::string History3() {
  return HistoryBytes({"one", "two\r\nlines", "three"}, Stamp);
}

TEST(Dpi, TheRunIsAtTheDpiAskedFor) {
  const char* expected = std::getenv("SCRAPKEEP_EXPECT_DPI");
  MainWindowFixture f("Left=10\r\nTop=10\r\n");
  if (expected) {
    EXPECT_EQ(MainDpi(), static_cast<UINT>(std::atoi(expected)));
  }
  EXPECT_EQ(MainDpi(), WindowDpi(MainDialog));
  if (const char* desktop = std::getenv("SCRAPKEEP_EXPECT_DESKTOP")) {
    int width = 0, height = 0;
    ASSERT_EQ(sscanf(desktop, "%dx%d", &width, &height), 2) << desktop;
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), width);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), height);
  }
}

TEST(Dpi, WindowAndListFiguresAreScaled) {
  MainWindowFixture f("Left=10\r\nTop=10\r\n", History3());
  EXPECT_EQ(Client(MainDialog).cx, MainScale(620));
  EXPECT_EQ(Client(MainDialog).cy, MainScale(250));
  const RECT list = InClient(ListView);
  EXPECT_EQ(list.top, MainScale(52));
  EXPECT_EQ(list.bottom - list.top, MainScale(250) - MainScale(70));
  f.Command(ID_CompactWindow);
  EXPECT_EQ(Client(MainDialog).cx, MainScale(170));
  EXPECT_EQ(Client(MainDialog).cy, MainScale(70));
  f.Command(ID_CompactWindow);
  EXPECT_EQ(Client(MainDialog).cx, MainScale(620));
  EXPECT_EQ(Client(MainDialog).cy, MainScale(250));
}

TEST(Dpi, TheWindowLiesInsideTheWorkArea) {
  MainWindowFixture f("Left=10\r\nTop=10\r\n", History3());
  const RECT outer = ScreenRect(MainDialog);
  const RECT work = WorkAreaNearest(outer);
  EXPECT_GE(outer.left, work.left);
  EXPECT_GE(outer.top, work.top);
  EXPECT_LE(outer.right, work.right);
  EXPECT_LE(outer.bottom, work.bottom);
}

TEST(Dpi, EveryToolbarButtonLiesInsideTheToolbarsVisibleWidth) {
  MainWindowFixture f("Left=10\r\nTop=10\r\n", History3());
  int cx = 0, cy = 0;
  ImageList_GetIconSize(ToolbarImages, &cx, &cy);
  EXPECT_EQ(cx, MainScale(24));
  EXPECT_EQ(cy, MainScale(24));
  const SIZE bar = Client(Toolbar);
  const int count = static_cast<int>(SendMessageW(Toolbar, TB_BUTTONCOUNT, 0, 0));
  ASSERT_EQ(count, 19);  // twelve buttons and seven separators
  for (int i = 0; i < count; ++i) {
    RECT r{};
    SendMessageW(Toolbar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
    EXPECT_LE(r.right, bar.cx) << "button " << i;
    EXPECT_LE(r.bottom, bar.cy) << "button " << i;
  }
  // The toolbar's band ends where the list begins.
  EXPECT_LE(InClient(Toolbar).bottom, InClient(ListView).top);
}

TEST(Dpi, TheDateTimeColumnHoldsItsStamp) {
  MainWindowFixture f("Left=10\r\nTop=10\r\n", History3());
  ExpectStampColumnWhole();
}

bool SearchChecked = false;

// Runs in the search dialog's own loop once the dialog is shown, then closes it.
void CALLBACK CheckSearchDialog(HWND, UINT, UINT_PTR id, DWORD) {
  if (!SearchOpen || !SearchDialog || !IsWindowVisible(SearchDialog)) return;
  KillTimer(nullptr, id);
  SearchChecked = true;
  const SIZE client = Client(SearchDialog);
  EXPECT_EQ(client.cx, MainScale(330));
  EXPECT_EQ(client.cy, MainScale(75));
  ExpectControlsInsideAndTextsWhole(SearchDialog);
  DestroyWindow(SearchDialog);
}

TEST(Dpi, TheSearchDialogShowsItsControlsWhole) {
  MainWindowFixture f("Left=10\r\nTop=10\r\n", History3());
  SearchChecked = false;
  SetTimer(nullptr, 0, 10, CheckSearchDialog);
  f.Command(ID_ToolSearch);
  EXPECT_TRUE(SearchChecked);
}

TEST(Dpi, TheValueBoxShowsItsControlsWhole) {
  MainWindowFixture f("Left=10\r\nTop=10\r\nContextSize=5\r\n");
  RECT box{};
  DialogDriver driver(L"Context Size", [&](HWND dlg) {
    box = ScreenRect(dlg);
    const SIZE client = Client(dlg);
    const RECT edit = InClient(GetDlgItem(dlg, 101));
    const RECT ok = InClient(GetDlgItem(dlg, IDOK));
    const RECT cancel = InClient(GetDlgItem(dlg, IDCANCEL));
    ExpectControlsInsideAndTextsWhole(dlg);
    // The edit field stands beside the buttons, not below them.
    EXPECT_LT(edit.right, ok.left);
    EXPECT_LT(edit.top, cancel.bottom);
    EXPECT_LE(cancel.bottom, client.cy);
    PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
  });
  f.Command(ID_SetContextSize);
  ASSERT_TRUE(driver.Done());
  EXPECT_EQ(box.left, ScreenRect(MainDialog).left + MainScale(40));
  EXPECT_EQ(box.top, ScreenRect(MainDialog).top + MainScale(150));
  EXPECT_EQ(box.right - box.left, MainScale(175));
}

// The value box is its 96-DPI shape scaled to its DPI: the template's dialog units at 96 DPI
// (8 by 16 pixels to the system font's base units) reshaped by the hook, every figure scaled.
TEST(Dpi, TheValueBoxIsItsShapeAt96DpiScaled) {
  MainWindowFixture f("Left=10\r\nTop=10\r\nContextSize=5\r\n");
  RECT box{};
  UINT dpi = 0;
  SIZE client{};
  std::vector<RECT> controls;
  const struct {
    int id;
    int x, y, width, height;  // in the client area, at 96 DPI
  } shape[] = {
      {101, 8, 24, 50, 24},        // the edit field beside the buttons
      {IDOK, 75, 10, 80, 20},      // OK
      {IDCANCEL, 75, 38, 80, 20},  // Cancel below it
  };
  DialogDriver driver(L"Context Size", [&](HWND dlg) {
    box = ScreenRect(dlg);
    dpi = WindowDpi(dlg);
    client = Client(dlg);
    for (const auto& c : shape) controls.push_back(InClient(GetDlgItem(dlg, c.id)));
    ExpectControlsInsideAndTextsWhole(dlg);
    PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
  });
  f.Command(ID_SetContextSize);
  ASSERT_TRUE(driver.Done());
  ASSERT_EQ(controls.size(), std::size(shape));
  EXPECT_EQ(box.right - box.left, Scale(175, dpi));
  EXPECT_EQ(client.cy, Scale(70, dpi));
  for (std::size_t i = 0; i < controls.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "control " << shape[i].id);
    const RECT& r = controls[i];
    EXPECT_EQ(r.left, Scale(shape[i].x, dpi));
    EXPECT_EQ(r.top, Scale(shape[i].y, dpi));
    EXPECT_EQ(r.right - r.left, Scale(shape[i].width, dpi));
    EXPECT_EQ(r.bottom - r.top, Scale(shape[i].height, dpi));
  }
  EXPECT_EQ(box.left, ScreenRect(MainDialog).left + Scale(40, dpi));
  EXPECT_EQ(box.top, ScreenRect(MainDialog).top + Scale(150, dpi));
}

// A confirmation opens 75 pixels, at its DPI, right of and below the main window's corner.
TEST(Dpi, AConfirmationOpensBesideTheMainWindowAtItsDpi) {
  MainWindowFixture f("Left=10\r\nTop=10\r\nAsk=1\r\n", History3());
  BoxAnswerer cancel(IDCANCEL);
  f.Command(ID_ClearHistory);
  ASSERT_TRUE(cancel.WaitForBox());
  const RECT box = cancel.LastRect();
  const UINT dpi = WindowDpi(MainDialog);
  EXPECT_EQ(box.left, ScreenRect(MainDialog).left + Scale(75, dpi));
  EXPECT_EQ(box.top, ScreenRect(MainDialog).top + Scale(75, dpi));
}

// The record box of a long record lies inside the work area of its monitor, on any screen and
// at any DPI, and shows as many of the record's lines as fit there.
TEST(Dpi, TheRecordBoxOfALongRecordStaysInsideTheWorkArea) {
  const auto lines = [](int n, const std::string& text) {
    std::string record;
    for (int i = 1; i <= n; ++i) record += text + " " + std::to_string(i) + (i < n ? "\r\n" : "");
    return record;
  };
  const struct {
    const char* what;
    std::string content;
  } cases[] = {
      {"79 short lines", lines(79, "line")},
      {"79 lines that wrap",
       lines(79,
             "a line of words that is long enough to wrap in the box at some widths, and "
             "then goes on for a while longer")},
      {"400 short lines", lines(400, "line")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MainWindowFixture f("Left=10\r\nTop=10\r\n", HistoryBytes({c.content}));
    BoxAnswerer ok(IDOK);
    f.Command(ID_ViewInMsgBox);
    ASSERT_TRUE(ok.WaitForBox());
    const RECT box = ok.LastRect();
    const RECT work = WorkAreaNearest(box);
    EXPECT_GE(box.left, work.left);
    EXPECT_GE(box.top, work.top);
    EXPECT_LE(box.right, work.right);
    EXPECT_LE(box.bottom, work.bottom);
    EXPECT_GT(box.bottom - box.top, (work.bottom - work.top) / 3) << "the box uses the screen";
  }
}

// The settings count the window's size in pixels at 96 DPI: a file's figures come back as they
// were, at any DPI.
TEST(Dpi, TheSettingsKeepTheirSizesAcrossARun) {
  MainWindowFixture f("Left=10\r\nTop=10\r\nWidth=621\r\nHeight=253\r\nOldW=601\r\n");
  EXPECT_EQ(Client(MainDialog).cx, MainScale(621));
  EXPECT_EQ(Client(MainDialog).cy, MainScale(253));
  f.Command(ID_CompactWindow);
  f.Command(ID_CompactWindow);
  f.Close();
  const std::string ini = ReadBytes(f.IniFile());
  EXPECT_NE(ini.find("Width= 621\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Height= 253\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("OldW= 621\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Left= 10\r\n"), std::string::npos) << ini;
}

// A move to a monitor of another DPI: the window takes the suggested rectangle and lays itself
// out at the new DPI.
TEST(Dpi, AChangeOfDpiTakesTheSuggestedRectangleAndScalesTheLayout) {
  MainWindowFixture f("Left=10\r\nTop=10\r\n", History3());
  const UINT dpi = MainDpi() * 2;
  // Physical pixels that fit the test's desktop.
  RECT suggested{20, 30, 20 + 900, 30 + 600};
  SendMessageW(MainDialog, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
               reinterpret_cast<LPARAM>(&suggested));
  Settle();
  EXPECT_EQ(MainDpi(), dpi);
  const RECT outer = ScreenRect(MainDialog);
  EXPECT_EQ(outer.left, 20);
  EXPECT_EQ(outer.top, 30);
  EXPECT_EQ(outer.right - outer.left, 900);
  EXPECT_EQ(outer.bottom - outer.top, 600);
  EXPECT_EQ(InClient(ListView).top, Scale(52, dpi));
  int cx = 0, cy = 0;
  ImageList_GetIconSize(ToolbarImages, &cx, &cy);
  EXPECT_EQ(cx, Scale(24, dpi));
  LOGFONTW lf{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(ListView, WM_GETFONT, 0, 0)), sizeof(lf), &lf);
  EXPECT_EQ(lf.lfHeight, -MulDiv(8, static_cast<int>(dpi), 72));
  // The toolbar's labels and the status bar's text are drawn at the new DPI too.
  for (HWND bar : {Toolbar, StatusBar}) {
    LOGFONTW barFont{};
    ASSERT_TRUE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(bar, WM_GETFONT, 0, 0)),
                           sizeof(barFont), &barFont));
    EXPECT_EQ(barFont.lfHeight, -MulDiv(8, static_cast<int>(dpi), 72))
        << (bar == Toolbar ? "toolbar" : "status bar");
  }
  ExpectStampColumnWhole();
}

// After a change to a large font the columns are measured again in it, and the header takes
// the font's height.
TEST(Dpi, ALargeFontRefitsTheColumnsAndTheHeader) {
  MainWindowFixture f("Left=10\r\nTop=10\r\n", History3());
  const HWND header = reinterpret_cast<HWND>(SendMessageW(ListView, LVM_GETHEADER, 0, 0));
  const int before = Client(header).cy;
  SetText(Settings.FontName, L"Tahoma");
  Settings.FontSize = 20;
  ApplyListFont();
  ResizeWindow();
  Settle();
  // What the screen shows of the list is what a full repaint shows.
  const std::vector<COLORREF> shown = ScreenPixels(ListView);
  RedrawWindow(ListView, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Settle();
  EXPECT_TRUE(shown == ScreenPixels(ListView)) << "stray pixels after the font change";
  ExpectStampColumnWhole();
  EXPECT_GT(Client(header).cy, before);
  EXPECT_GE(Client(header).cy, FontHeight(header));
  EXPECT_EQ(FontHeight(header), FontHeight(ListView));
}

}  // namespace

namespace {

int StateImageHeight(HWND list) {
  int cx = 0, cy = 0;
  ImageList_GetIconSize(
      reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_STATE, 0)), &cx, &cy);
  return cy;
}

// The boxes a list makes for itself.
int OwnCheckBoxHeight() {
  const HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | LVS_REPORT, 0, 0, 100, 100,
                                    MainDialog, nullptr, nullptr, nullptr);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES);
  const int height = StateImageHeight(list);
  DestroyWindow(list);
  return height;
}

// The check boxes grow with a large font, so they fit its rows; with the usual font the list
// keeps its own.
TEST(Dpi, CheckBoxesFitTheRowsOfALargeFont) {
  MainWindowFixture f("Left=10\r\nTop=10\r\nShowCheckBoxes=1\r\n", History3());
  EXPECT_EQ(StateImageHeight(ListView), OwnCheckBoxHeight());
  SetText(Settings.FontName, L"Tahoma");
  Settings.FontSize = 20;
  ApplyListFont();
  ResizeWindow();
  Settle();
  EXPECT_GE(StateImageHeight(ListView), FontHeight(ListView));
  RECT row{};
  row.left = LVIR_BOUNDS;
  ASSERT_TRUE(SendMessageW(ListView, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)));
  EXPECT_GE(row.bottom - row.top, StateImageHeight(ListView));
  ExpectStampColumnWhole();
  // The boxes stay when they are switched off and on again.
  f.Command(ID_ShowCheckBoxes);
  f.Command(ID_ShowCheckBoxes);
  EXPECT_GE(StateImageHeight(ListView), FontHeight(ListView));
}

}  // namespace
