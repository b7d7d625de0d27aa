// What the user sees of the program on a small screen: windows and boxes inside the work area,
// the record box of a large record, whole column headers, a status bar that stays painted, a
// list drawn whole after a rebuild to its first row, and a word when the shell cannot open a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "commands/command_ids.h"
#include "history/history_store.h"
#include "mainwindow/layout.h"
#include "mainwindow/main_window.h"
#include "record_text.h"
#include "test_support.h"
#include "view/history_list.h"
#include "view/search_dialog.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

RECT WorkArea() {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

::testing::AssertionResult InsideWorkArea(const RECT& r) {
  const RECT work = WorkArea();
  if (r.left >= work.left && r.top >= work.top && r.right <= work.right && r.bottom <= work.bottom)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom
         << ") outside the work area (" << work.left << "," << work.top << ")-(" << work.right
         << "," << work.bottom << ")";
}

TEST(OnScreen, TheTestDesktopIsASmallScreen) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
}

// The caption and the client area: from below the top frame to the client area's bottom.
RECT SeenPart(HWND w) {
  const RECT outer = ScreenRect(w);
  RECT client{};
  GetClientRect(w, &client);
  MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&client), 2);
  return {client.left, outer.top + (outer.bottom - client.bottom), client.right, client.bottom};
}

// A saved place whose caption or client area lies outside the work area is moved until the whole
// window, its frame too, lies inside, at its size; a place whose caption and client area are
// inside is kept, the default one too, whose right frame reaches past the screen's edge.
TEST(OnScreen, ASavedPlaceOffTheWorkAreaComesInside) {
  const struct {
    const char* ini;
    bool kept;
  } cases[] = {
      {"Left=3000\r\nTop=400\r\n", false},   {"Left=100\r\nTop=-2000\r\n", false},
      {"Left=-5000\r\nTop=5000\r\n", false}, {"Left=100\r\nTop=80\r\n", true},
      {"Left=900\r\nTop=700\r\n", false},    {"Left=400\r\nTop=400\r\n", true},
      {"Left=2500\r\nTop=1500\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    MainWindowFixture f(c.ini);
    const RECT outer = ScreenRect(MainDialog);
    EXPECT_EQ(Client(MainDialog).cx, 620);
    EXPECT_EQ(Client(MainDialog).cy, 250);
    EXPECT_TRUE(InsideWorkArea(SeenPart(MainDialog)));
    if (c.kept) {
      int left = 0, top = 0;
      sscanf(c.ini, "Left=%d\r\nTop=%d", &left, &top);
      EXPECT_EQ(outer.left, left);
      EXPECT_EQ(outer.top, top);
    } else {
      EXPECT_TRUE(InsideWorkArea(outer)) << "moved back whole, its frame too";
    }
  }
}

// The compact toggle keeps the window's corner where the bigger size fits, and moves it where
// it would not.
TEST(OnScreen, TheCompactToggleKeepsTheWindowInside) {
  MainWindowFixture f("Left=800\r\nTop=600\r\nWidth=170\r\nHeight=70\r\n");
  const RECT compact = ScreenRect(MainDialog);
  EXPECT_EQ(compact.left, 800);
  EXPECT_EQ(compact.top, 600);
  f.Command(ID_CompactWindow);
  EXPECT_EQ(Client(MainDialog).cx, 620);
  EXPECT_TRUE(InsideWorkArea(SeenPart(MainDialog)));
  EXPECT_TRUE(InsideWorkArea(ScreenRect(MainDialog))) << "moved back whole, its frame too";
}

RECT SearchSeen{};
// Runs in the search dialog's own loop: notes where the dialog is and closes it.
void CALLBACK NoteAndCloseSearch(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  SearchSeen = ScreenRect(SearchDialog);
  DestroyWindow(SearchDialog);
}

// The boxes and dialogs placed beside the main window stay inside the work area where their
// place would cut them, and keep their place where it does not; near the bottom edge alone only
// their top moves.
TEST(OnScreen, BoxesBesideTheWindowStayInsideTheWorkArea) {
  for (const char* ini : {"", "Left=900\r\nTop=600\r\n", "Left=100\r\nTop=80\r\n",
                          "Left=100\r\nTop=640\r\nWidth=170\r\nHeight=70\r\n"}) {
    SCOPED_TRACE(ini);
    MainWindowFixture f(std::string(ini) + "Ask=1\r\n", HistoryBytes({"a", "b"}));
    RECT client{};
    GetClientRect(MainDialog, &client);
    MapWindowPoints(MainDialog, nullptr, reinterpret_cast<POINT*>(&client), 2);
    const RECT main = ScreenRect(MainDialog);
    // The search dialog, 300 right of and 100 below the client area's corner.
    SearchSeen = RECT{};
    SetTimer(nullptr, 0, 10, NoteAndCloseSearch);
    SendMessageW(MainDialog, WM_COMMAND, ID_ToolSearch, 0);
    const RECT search = SearchSeen;
    EXPECT_TRUE(InsideWorkArea(search)) << "search dialog";
    if (InsideWorkArea({client.left + 300, client.top + 100,
                        client.left + 300 + search.right - search.left,
                        client.top + 100 + search.bottom - search.top})) {
      EXPECT_EQ(search.left, client.left + 300);
      EXPECT_EQ(search.top, client.top + 100);
    }
    // A confirmation, 75 right of and below the window's corner.
    BoxAnswerer cancel(IDCANCEL);
    f.Command(ID_ClearHistory);
    ASSERT_TRUE(cancel.WaitForBox());
    const RECT box = cancel.LastRect();
    EXPECT_TRUE(InsideWorkArea(box)) << "confirmation";
    if (main.left + 75 + (box.right - box.left) <= WorkArea().right &&
        main.top + 75 + (box.bottom - box.top) <= WorkArea().bottom) {
      EXPECT_EQ(box.left, main.left + 75);
      EXPECT_EQ(box.top, main.top + 75);
    }
    // The value box, 40 right of and 150 below the window's corner.
    RECT value{};
    {
      DialogDriver driver(L"Context Size", [&](HWND dialog) {
        value = ScreenRect(dialog);
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      });
      f.Command(ID_SetContextSize);
      EXPECT_TRUE(driver.Done());
    }
    EXPECT_TRUE(InsideWorkArea(value)) << "value box";
  }
}

// The pixels of a window, its frame included, as the screen shows them.
std::vector<std::uint32_t> PixelsShown(HWND window) {
  const RECT r = ScreenRect(window);
  const int w = r.right - r.left, h = r.bottom - r.top;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  std::copy_n(static_cast<const std::uint32_t*>(bits), pixels.size(), pixels.begin());
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// Pixels of a window as the screen shows them that are dark enough to be text.
int DarkPixelsShown(HWND window) {
  int dark = 0;
  for (const std::uint32_t px : PixelsShown(window))
    if ((px & 0xFF) + ((px >> 8) & 0xFF) + ((px >> 16) & 0xFF) < 3 * 80) ++dark;
  return dark;
}

void PaintEverything() {
  PumpUntil([] {
    RedrawWindow(MainDialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    return !GetUpdateRect(MainDialog, nullptr, FALSE) && !GetUpdateRect(StatusBar, nullptr, FALSE);
  });
  Pump();
}

// After every change of size the status bar still shows its text on the screen.
TEST(OnScreen, TheStatusBarKeepsItsTextWhenTheWindowGrows) {
  std::vector<std::string> records(30, "a record");
  MainWindowFixture f("Left=100\r\nTop=80\r\n", HistoryBytes(records));
  ShowWindow(MainDialog, SW_SHOW);
  SetForegroundWindow(MainDialog);
  PaintEverything();
  ASSERT_EQ(f.Status().substr(0, 10), L"Items:  30");
  const int before = DarkPixelsShown(StatusBar);
  ASSERT_GT(before, 20) << "the status bar's text is seen before any change";
  const struct {
    const char* what;
    void (*change)();
  } changes[] = {
      {"maximised", [] { ShowWindow(MainDialog, SW_MAXIMIZE); }},
      {"restored", [] { ShowWindow(MainDialog, SW_RESTORE); }},
      {"compact", [] { SendMessageW(MainDialog, WM_COMMAND, ID_CompactWindow, 0); }},
      {"left the compact size", [] { SendMessageW(MainDialog, WM_COMMAND, ID_CompactWindow, 0); }},
      {"dragged larger", [] { SetClientSize(MainDialog, 800, 400); }},
  };
  for (const auto& c : changes) {
    c.change();
    PaintEverything();
    EXPECT_GT(DarkPixelsShown(StatusBar), 20) << c.what;
  }
}

std::size_t PixelsThatDiffer(const std::vector<std::uint32_t>& a,
                             const std::vector<std::uint32_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// Runs in the search dialog's own loop: searches for "rare" and closes the dialog.
void CALLBACK SearchRareAndClose(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  SetDlgItemTextW(SearchDialog, IDC_SearchText, L"rare");
  SendMessageW(SearchDialog, WM_COMMAND, MAKEWPARAM(IDC_SearchButton, BN_CLICKED), 0);
  DestroyWindow(SearchDialog);
}

// A rebuild that sends the list back to its first row shows on the screen what a repaint of the
// whole list, frame and header included, shows: the rows, their count in the scroll bar and the
// scroll bar's place at the top, from a scrolled list or one at the top, to more or fewer rows.
TEST(OnScreen, ARebuildToTheFirstRowShowsWhatAWholeRepaintShows) {
  const struct {
    const char* what;
    bool scrolled;
    void (*rebuild)(MainWindowFixture& f);
  } cases[] = {
      {"a search from the newest row", true,
       [](MainWindowFixture& f) {
         SetTimer(nullptr, 0, 10, SearchRareAndClose);
         f.Command(ID_ToolSearch);
       }},
      {"a search from the top", false,
       [](MainWindowFixture& f) {
         SetTimer(nullptr, 0, 10, SearchRareAndClose);
         f.Command(ID_ToolSearch);
       }},
      {"fewer rows, more than a page, from the newest row", true,
       [](MainWindowFixture&) {
         History.Truncate(60);
         LoadList();
       }},
      {"fewer rows than a page, from the top", false,
       [](MainWindowFixture&) {
         History.Truncate(3);
         LoadList();
       }},
      {"more rows, from the newest row", true,
       [](MainWindowFixture&) {
         for (int i = 0; i < 40; ++i) AppendRecord(MakeRecord(L"03-07-2024  14:05:10", L"more"));
         LoadList();
       }},
  };
  std::vector<std::string> records;
  for (int i = 1; i <= 200; ++i)
    records.push_back("record " + std::to_string(i) + (i % 20 == 7 ? " rare" : ""));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MainWindowFixture f("Left=100\r\nTop=80\r\n", HistoryBytes(records));
    ShowWindow(MainDialog, SW_SHOW);
    SetForegroundWindow(MainDialog);
    if (c.scrolled) SelectRow(RowCount());
    PaintEverything();
    ASSERT_EQ(SendMessageW(ListView, LVM_GETTOPINDEX, 0, 0) > 0, c.scrolled);
    c.rebuild(f);
    PaintEverything();
    EXPECT_TRUE(IsWindowVisible(ListView));
    EXPECT_EQ(SendMessageW(ListView, LVM_GETTOPINDEX, 0, 0), 0);
    const std::vector<std::uint32_t> drawn = PixelsShown(ListView);
    RedrawWindow(ListView, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PaintEverything();
    EXPECT_EQ(PixelsThatDiffer(drawn, PixelsShown(ListView)), 0u);
  }
}

// A column is never narrower than its header's text with the header's margins.
TEST(OnScreen, ColumnsHoldTheirHeadersWhole) {
  for (const char* ini : {"", "ShowCheckBoxes=1\r\n"}) {
    SCOPED_TRACE(ini);
    MainWindowFixture f(ini, HistoryBytes({"a"}));
    const HWND header = reinterpret_cast<HWND>(SendMessageW(ListView, LVM_GETHEADER, 0, 0));
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(header, WM_GETFONT, 0, 0));
    HDC dc = GetDC(header);
    HGDIOBJ old = SelectObject(dc, font);
    for (int column : {0, 2, 3}) {
      wchar_t text[64] = {};
      HDITEMW item{};
      item.mask = HDI_TEXT;
      item.pszText = text;
      item.cchTextMax = 64;
      SendMessageW(header, HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item));
      SIZE size{};
      GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
      const int margins = 2 * 3 * GetSystemMetrics(SM_CXEDGE);
      const int width = static_cast<int>(SendMessageW(ListView, LVM_GETCOLUMNWIDTH, column, 0));
      EXPECT_GE(width, size.cx + margins) << "column " << column << " \"" << text << "\"";
    }
    SelectObject(dc, old);
    ReleaseDC(header, dc);
  }
}

std::string LargeRecord(const std::string& line, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += line + "\r\n";
  return text;
}

// The record box shows what fits the screen, ending with what it leaves out.
TEST(OnScreen, TheRecordBoxOfALargeRecordStaysOnTheScreen) {
  const struct {
    const char* what;
    std::string content;
  } cases[] = {
      {"a megabyte of short lines", LargeRecord("a line of a large record", 1 << 20)},
      {"a megabyte of long lines", LargeRecord(std::string(40, 'w') + std::string(300, ' ') +
                                                   "many words in a long line of "
                                                   "text that wraps in the box",
                                               1 << 20)},
      {"one line of a megabyte", std::string(1 << 20, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MainWindowFixture f("", HistoryBytes({c.content}));
    BoxAnswerer ok(IDOK);
    f.Command(ID_ViewInMsgBox);
    ASSERT_TRUE(ok.WaitForBox());
    EXPECT_EQ(ok.LastCaption(), L"History Item");
    EXPECT_TRUE(InsideWorkArea(ok.LastRect()));
    const std::wstring text = ok.LastText();
    EXPECT_NE(text.find(L"characters not shown)"), std::wstring::npos) << text.substr(0, 200);
  }
}

TEST(OnScreen, ARecordThatFitsIsShownWhole) {
  std::string forty;
  for (int i = 1; i <= 40; ++i) forty += "line " + std::to_string(i) + (i < 40 ? "\r\n" : "");
  for (const std::string& content : {std::string("a\r\nb"), forty}) {
    MainWindowFixture f("", HistoryBytes({content}));
    BoxAnswerer ok(IDOK);
    f.Command(ID_ViewInMsgBox);
    ASSERT_TRUE(ok.WaitForBox());
    EXPECT_EQ(ok.LastText(), std::wstring(content.begin(), content.end()));
    EXPECT_TRUE(InsideWorkArea(ok.LastRect()));
  }
}

std::wstring SystemText(DWORD error) {
  wchar_t buf[512] = {};
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, buf,
                 512, nullptr);
  std::wstring text = buf;
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.pop_back();
  return text;
}

// When the shell cannot open a file, a box names the file and the system's reason.
TEST(OnScreen, AFileTheShellCannotOpenIsReported) {
  TempDir other;
  const std::wstring unregistered = other.File(L"history.zq7");
  const std::wstring missing = other.File(L"nowhere\\missing.txt");
  WriteBytes(unregistered, "");
  const std::string a(unregistered.begin(), unregistered.end());
  const std::string m(missing.begin(), missing.end());
  const struct {
    const char* what;
    std::string ini, content;
    int command;
    std::wstring file;
    DWORD error;
  } cases[] = {
      {"Open History File", "HistoryFile=" + a + "\r\n", "x", ID_OpenHistoryFile, unregistered,
       ERROR_NO_ASSOCIATION},
      {"Open", "HistoryFile=" + a + "\r\n", "x", ID_ToolOpen, unregistered + L".zq7",
       ERROR_NO_ASSOCIATION},
      {"Open Path", "", m, ID_OpenPath, missing, ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MainWindowFixture f(c.ini, HistoryBytes({c.content}));
    if (c.command != ID_OpenPath) WriteBytes(unregistered, HistoryBytes({c.content}));
    BoxAnswerer ok(IDOK);
    f.Command(c.command);
    ASSERT_TRUE(ok.WaitForBox());
    const std::wstring text = ok.LastText();
    EXPECT_NE(text.find(L"\"" + c.file + L"\""), std::wstring::npos) << text;
    const std::wstring reason = SystemText(c.error);
    ASSERT_FALSE(reason.empty());
    EXPECT_NE(text.find(reason), std::wstring::npos) << text;
    EXPECT_EQ(ok.LastCaption(), L"Scrapkeep");
  }
}

}  // namespace
