// The arrangement of the main window and its compact and topmost modes.
#include <gtest/gtest.h>

#include "record_text.h"

#include <algorithm>
#include <array>

#include "history/history_store.h"

#include "commands/command_ids.h"
#include "mainwindow/layout.h"
#include "mainwindow/main_window.h"
#include "settings/settings_file.h"
#include "test_support.h"
#include "view/history_list.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

TEST(Layout, ListFillsTheSpaceBetweenToolbarBandAndStatusBar) {
  MainWindowFixture f("Left=100\r\nTop=80\r\n", HistoryBytes({"a"}));
  EXPECT_EQ(Client(MainDialog).cx, 620);
  EXPECT_EQ(Client(MainDialog).cy, 250);
  RECT list{};
  GetWindowRect(ListView, &list);
  // The rectangle is passed as two points, its corners, and goes from screen to client
  // coordinates.
  MapWindowPoints(nullptr, MainDialog, reinterpret_cast<POINT*>(&list), 2);
  EXPECT_EQ(list.left, 0);
  EXPECT_EQ(list.top, 52);
  EXPECT_EQ(list.right - list.left, 620);
  // The list ends at 52 + 180 = 232, which leaves 18 of the 250 pixels below it for the status
  // bar.
  EXPECT_EQ(list.bottom - list.top, 180);
  RECT outer{};
  GetWindowRect(MainDialog, &outer);
  EXPECT_EQ(outer.left, 100);
  EXPECT_EQ(outer.top, 80);
}

TEST(Layout, ContentColumnTakesTheFreeWidthLessTheScrollBar) {
  MainWindowFixture f("Left=100\r\nTop=80\r\n", HistoryBytes({"a", "b"}));
  // The expected width depends on whether the scroll bar is shown, so its state is asserted before
  // either sum: two rows fit without it, forty do not.
  ASSERT_FALSE(GetWindowLongW(ListView, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(Column(1), 620 - Column(0) - Column(2) - Column(3));
  std::vector<std::string> many;
  for (int i = 0; i < 40; ++i) many.push_back("x");
  WriteBytes(f.HistoryFile(), HistoryBytes(many));
  f.Command(ID_Reload);
  ASSERT_TRUE(GetWindowLongW(ListView, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(Column(1), 620 - Column(0) - Column(2) - Column(3) - 18);
}

TEST(Layout, CompactToggleAndItsRule) {
  MainWindowFixture f("Left=100\r\nTop=80\r\n");
  RECT before{};
  GetWindowRect(MainDialog, &before);
  f.Command(ID_CompactWindow);
  EXPECT_EQ(Client(MainDialog).cx, 170);
  EXPECT_EQ(Client(MainDialog).cy, 70);
  RECT after{};
  GetWindowRect(MainDialog, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  f.Command(ID_CompactWindow);
  EXPECT_EQ(Client(MainDialog).cx, 620);
  EXPECT_EQ(Client(MainDialog).cy, 250);
  // A width of exactly MiniX counts as compact: the toggle returns to OldW x OldH.
  SetClientSize(MainDialog, 170, 300);
  // The height of 300 is not the compact 70, so the width alone must decide.
  f.Command(ID_CompactWindow);
  EXPECT_EQ(Client(MainDialog).cx, 620);
  EXPECT_EQ(Client(MainDialog).cy, 250);
}

TEST(Layout, CaptionDoubleClickTogglesInsideTheScreenAndMaximisesAtTheEdge) {
  MainWindowFixture f("Left=100\r\nTop=80\r\n");
  // The point is in screen coordinates, on the caption of a window placed at 100, 80. A result of
  // 0 means the program handled the message itself.
  EXPECT_EQ(SendMessageW(MainDialog, WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(150, 90)), 0);
  Pump();
  EXPECT_EQ(Client(MainDialog).cx, 170);
  EXPECT_FALSE(IsZoomed(MainDialog));
  f.Command(ID_CompactWindow);
  // At -4 the window's left edge is off the screen, so the same message now goes on to the default
  // handling, which maximises.
  SetWindowPos(MainDialog, nullptr, -4, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  SendMessageW(MainDialog, WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(10, 40));
  Pump();
  EXPECT_TRUE(IsZoomed(MainDialog)) << "the platform's own handling applies";
  EXPECT_NE(Client(MainDialog).cx, 170);
}

TEST(Layout, OnTopFollowsTheOption) {
  MainWindowFixture f("AppOnTop=1\r\n");
  EXPECT_TRUE(GetWindowLongW(MainDialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
  f.Command(ID_AppOnTop);
  EXPECT_FALSE(GetWindowLongW(MainDialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(Settings.AppOnTop, 0);
}

}  // namespace

namespace {

// The widths the list gives its auto-sized columns when it measures every row itself, none
// narrower than its header's text, the last one as wide as its header and its contents.
std::array<int, 3> MeasuredByTheList() {
  SendMessageW(ListView, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE_USEHEADER);
  SendMessageW(ListView, LVM_SETCOLUMNWIDTH, 2, LVSCW_AUTOSIZE_USEHEADER);
  SendMessageW(ListView, LVM_SETCOLUMNWIDTH, 1, 9999);
  SendMessageW(ListView, LVM_SETCOLUMNWIDTH, 3, LVSCW_AUTOSIZE_USEHEADER);
  const int lastByHeader = Column(3);
  SendMessageW(ListView, LVM_SETCOLUMNWIDTH, 3, LVSCW_AUTOSIZE);
  return {std::max(Column(0), HeaderTextWidth(0)), std::max(Column(2), HeaderTextWidth(2)),
          std::max({lastByHeader, Column(3), HeaderTextWidth(3)})};
}

TEST(Layout, ColumnWidthsStayThoseTheListWouldMeasure) {
  // Nine records keep the numbers at one digit; the first step adds the tenth.
  std::vector<std::string> records(9, "x");
  MainWindowFixture f("", HistoryBytes(records));
  struct Step {
    const char* what;
    std::wstring record;
  } steps[] = {
      {"a tenth record widens the numbers", MakeRecord(L"03-07-2024  14:05:09", L"y")},
      {"same widths again", MakeRecord(L"03-07-2024  14:05:09", L"z")},
      {"many lines widen the line count", MakeRecord(L"03-07-2024  14:05:09", L"placeholder")},
      {"a hand-edited stamp", L"WWWWWWWWWWWWWWWWWWWW and no line break"},
      {"a stamp beyond the code page", L"\u4e2d\u6587\u5b57WWWWWWWWWWWWWWWW\r\nc"},
  };
  // Takes the placeholder's place in the third step: a stamp line followed by 120 lines, so the
  // line count needs three digits.
  std::wstring manyLines = L"03-07-2024  14:05:09" + std::wstring(66, L'-') + L"\r\n";
  for (int i = 0; i < 120; ++i) manyLines += L"l\r\n";
  steps[2].record = manyLines;
  for (const Step& step : steps) {
    AppendRecord(step.record);
    // The list must hold the new record before the layout runs, or the widths would be those of
    // the old rows.
    LoadList();
    ResizeWindow();
    const std::array<int, 3> used = {Column(0), Column(2), Column(3)};
    EXPECT_EQ(used, MeasuredByTheList()) << step.what;
    // Measuring left Content at 9999, so the program's own widths are put back before the next
    // step.
    ResizeWindow();
  }
  SendMessageW(MainDialog, WM_COMMAND, ID_ShowCheckBoxes, 0);
  // Read before measuring: the measure changes the columns.
  const std::array<int, 3> used = {Column(0), Column(2), Column(3)};
  EXPECT_EQ(used, MeasuredByTheList()) << "check boxes widen the first column";
}

// At start the widths come from what the load found in the file rather than from every row:
// they are still those the list measures over every row, wherever the widest texts are.
TEST(Layout, ColumnWidthsAtStartAreThoseTheListWouldMeasure) {
  // Joining the separator by hand allows records whose first line is not a usual stamp.
  const std::string separator(RecordSeparatorBytes);
  std::string manyLines;
  // A hundred thousand line breaks push the line count to six digits, so one record decides that
  // column's width wherever it stands in the file.
  for (int i = 0; i < 100000; ++i) manyLines += "\r\n";
  const std::vector<std::string> twelve(12, "r");
  const std::vector<std::string> thousand(1000, "r");
  struct Case {
    const char* what;
    const char* settings;
    std::string file;
  } cases[] = {
      {"usual stamps", "", HistoryBytes({"a", "b\r\nc"})},
      {"many lines in the middle", "", HistoryBytes({"a", manyLines, "b"})},
      {"a hand-edited stamp in the middle", "",
       HistoryBytes({"a"}) + separator + "WWWWWWWWWWWWWWWWWWWW and no line break" +
           HistoryBytes({"b"})},
      {"a stamp shorter than a stamp", "", HistoryBytes({"a"}) + separator + "W"},
      {"odd stamps only", "", separator + "WW" + separator + "WWWWWWWWWWWWWWWWWWWWWWWW"},
      {"twelve records", "", HistoryBytes(twelve)},
      {"a thousand records", "", HistoryBytes(thousand)},
      {"newest on top", "RecentOnTop=1\r\n",
       HistoryBytes({manyLines}) + separator + "WWWWWWWWWWWWWWWWWWWW" + HistoryBytes(twelve)},
      {"context lines", "ShowContext=1\r\nContextSize=3\r\n",
       HistoryBytes({manyLines}) + separator + "WWWWWWWWWWWWWWWWWWWW\r\nx" + HistoryBytes(twelve)},
  };
  for (const Case& c : cases) {
    // A large list font: the numbers, not the headers, decide the widths.
    MainWindowFixture f(std::string(c.settings) + "FontSize=28\r\n", c.file);
    // Read right after the start, with no append or reload between, so these are the widths that
    // came from the load.
    const std::array<int, 3> used = {Column(0), Column(2), Column(3)};
    EXPECT_EQ(used, MeasuredByTheList()) << c.what;
  }
}

}  // namespace

namespace {

// The Content column's width by the layout's own steps, with the list measuring every row.
int ContentWidthByTheSteps() {
  RECT client{};
  GetClientRect(MainDialog, &client);
  const auto measured = MeasuredByTheList();
  // A client rectangle starts at 0, so its right edge is the width.
  int content = client.right - measured[0] - measured[1] - measured[2];
  // The style is read after the measuring, and the order matters: the very wide Content column can
  // bring a horizontal scroll bar, which takes height from the rows and may make the vertical one
  // appear.
  if (GetWindowLongW(ListView, GWL_STYLE) & WS_VSCROLL) content -= 18;
  return content;
}

TEST(Layout, ReusedWidthsGiveTheSameContentColumnAtEveryHeight) {
  std::vector<std::string> records(8, "a record");
  MainWindowFixture f("Left=100\r\nTop=80\r\n", HistoryBytes(records));
  // The list is 70 pixels lower than the client area, so it grows from 80 to 330 pixels here, a
  // range in which eight rows can go from needing a scroll bar to fitting without one.
  for (int height = 150; height <= 400; height += 5) {
    SetClientSize(MainDialog, 620, height);
    Pump();
    // The records have not changed since the last layout, so widths found earlier may be used
    // again; the result must still equal a full measurement.
    ResizeWindow();
    const int used = Column(1);
    EXPECT_EQ(used, ContentWidthByTheSteps()) << "client height " << height;
    ResizeWindow();  // leave the layout as the program made it
  }
}

}  // namespace

// A start that captures a new record below a list that holds more rows than it shows: the new
// row is selected and shown whole, above the status bar, at the default font and a large one.
TEST(Layout, TheRowCapturedAtStartIsShownWhole) {
  std::vector<std::string> records;
  for (int i = 1; i <= 40; ++i) records.push_back("record " + std::to_string(i));
  for (const char* font : {"", "FontName=Tahoma\r\nFontSize=20\r\n"}) {
    SCOPED_TRACE(font);
    SetClipboardTextAsOther(L"copied before the start " + std::wstring(font[0] ? L"large" : L""));
    MainWindowFixture f(std::string(font) + "AutoCapture=1\r\nLastSelected=40\r\n",
                        HistoryBytes(records));
    ASSERT_TRUE(WaitUntil([] { return RowCount() == 41 && SelectedRow() == 41; }));
    WaitForPostedMessages(MainDialog);
    RECT row{};
    row.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageW(ListView, LVM_GETITEMRECT, 40, reinterpret_cast<LPARAM>(&row)));
    RECT client{};
    GetClientRect(ListView, &client);
    RECT status = ScreenRect(StatusBar);
    MapWindowPoints(nullptr, ListView, reinterpret_cast<POINT*>(&status), 2);
    EXPECT_GE(row.top, 0);
    EXPECT_LE(row.bottom, client.bottom);
    EXPECT_LE(row.bottom, status.top) << "the status bar covers the row";
  }
}
