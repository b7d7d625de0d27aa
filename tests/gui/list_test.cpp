// The history list filled from the history file, and the services that select rows.
#include <gtest/gtest.h>

#include "record_text.h"

#include "app/control_ids.h"
#include "commands/command_ids.h"
#include "history/history_store.h"
#include "mainwindow/main_window.h"
#include "platform/text.h"
#include "settings/settings_file.h"
#include "test_support.h"
#include "view/history_list.h"
#include "view/list_model.h"

#include <algorithm>
#include <functional>
#include <map>

using namespace scrapkeep;
using namespace testsupport;

namespace {

const std::wstring S = L"03-07-2024  14:05:09";

struct ListCase {
  const char* name;
  std::string ini;
  std::vector<std::string> records;
  std::vector<std::wstring> rows;
};

class ListCases : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListCases, RowsColumnsAndStatus) {
  const ListCase& c = GetParam();
  MainWindowFixture f(c.ini, HistoryBytes(c.records));
  EXPECT_EQ(f.Rows(), c.rows) << c.name;
  EXPECT_EQ(f.Status(),
            L"Items: " +
                std::wstring(c.records.empty() ? L" 0" : L" " + std::to_wstring(c.records.size())) +
                L"   " + (c.records.empty() ? L"" : S));
}

INSTANTIATE_TEST_SUITE_P(
    Edges, ListCases,
    ::testing::Values(ListCase{"empty history", "", {}, {}},
                      ListCase{"one word", "", {"hello"}, {L" 1|hello| 1|" + S}},
                      ListCase{"ending with a line break",
                               "ShowContext=1\r\nContextSize=5\r\n",
                               {"a\r\n"},
                               {L" 1|a| 2|" + S, L"|||"}},
                      ListCase{"context size 5",
                               "ShowContext=1\r\nContextSize=5\r\n",
                               {"1\r\n2\r\n3", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng"},
                               {L" 1|1| 3|" + S, L"|2||", L"|3||", L" 2|a| 7|" + S, L"|b||",
                                L"|c||", L"|d||", L"|e||"}},
                      ListCase{
                          "context size 0", "ShowContext=1\r\nContextSize=0\r\n", {"a", "b"}, {}},
                      ListCase{"newest first with context rows",
                               "ShowContext=1\r\nRecentOnTop=1\r\n",
                               {"old\r\nold2", "new\r\nnew2"},
                               {L" 2|new| 2|" + S, L"|new2||", L" 1|old| 2|" + S, L"|old2||"}}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(List, SelectionServices) {
  MainWindowFixture f("ShowContext=1\r\nLastSelected=0\r\n",
                      HistoryBytes({"a\r\na2\r\na3", "b", "c\r\nc2"}));
  // rows: 1 a, 2 a2, 3 a3, 4 b, 5 c, 6 c2
  ASSERT_EQ(RowCount(), 6);
  EXPECT_EQ(RecordNumberOfRow(3), 1);
  EXPECT_EQ(RecordNumberOfRow(6), 3);
  EXPECT_EQ(RecordNumberOfRow(0), 0);
  SelectRecordRow(2);
  EXPECT_EQ(SelectedRow(), 4);
  SelectRecordRowAtOrAbove(3);
  EXPECT_EQ(SelectedRow(), 1);
  HighlightMostRecent();
  EXPECT_EQ(SelectedRow(), 5);
  // selecting moves the focus with it, so the arrow keys go on from the row, and leaves no
  // second row selected
  const UINT state = static_cast<UINT>(SendMessageW(ListView, LVM_GETITEMSTATE, 4, LVIS_FOCUSED));
  EXPECT_EQ(state & LVIS_FOCUSED, static_cast<UINT>(LVIS_FOCUSED));
  EXPECT_EQ(SendMessageW(ListView, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 4);
  EXPECT_EQ(SendMessageW(ListView, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  SelectRecordRow(9);
  EXPECT_EQ(SelectedRow(), 5) << "a number not listed selects nothing new";
}

TEST(List, ChecksOnEveryRowAndClearedByARebuild) {
  MainWindowFixture f("ShowContext=1\r\nShowCheckBoxes=1\r\n", HistoryBytes({"a\r\na2", "b"}));
  f.Command(ID_CheckAll);
  for (int r = 1; r <= RowCount(); ++r) EXPECT_TRUE(RowChecked(r)) << r;
  f.Command(ID_UncheckAll);
  for (int r = 1; r <= RowCount(); ++r) EXPECT_FALSE(RowChecked(r)) << r;
  SetRowChecked(2, true);
  EXPECT_TRUE(RowChecked(2));
  LoadList();
  EXPECT_FALSE(RowChecked(2));
}

TEST(List, RevealsTheRememberedRowOnceShown) {
  std::vector<std::string> records;
  for (int i = 1; i <= 60; ++i) records.push_back("record " + std::to_string(i));
  MainWindowFixture f("LastSelected=40\r\n", HistoryBytes(records));
  EXPECT_EQ(SelectedRow(), 40);
  Settle();  // the message posted to reveal it has been handled
  RECT item{};
  item.left = LVIR_BOUNDS;
  SendMessageW(ListView, LVM_GETITEMRECT, 39, reinterpret_cast<LPARAM>(&item));
  RECT client{};
  GetClientRect(ListView, &client);
  EXPECT_GE(item.top, 0);
  EXPECT_LE(item.bottom, client.bottom) << "row 40 is wholly in view";
}

TEST(List, ARememberedRowBeyondTheListSelectsNothing) {
  MainWindowFixture f("LastSelected=9\r\n", HistoryBytes({"a", "b"}));
  EXPECT_EQ(SelectedRow(), 0);
}

}  // namespace

namespace {

// After any sequence of changes the list shows exactly what a fresh fill of the history shows.
TEST(List, RebuildsShowWhatAFreshFillShows) {
  MainWindowFixture f("ShowCheckBoxes=1\r\n", HistoryBytes({"a\r\na2", "b", "c\r\nc2\r\nc3"}));
  auto expected = [] {
    ListOptions o{Settings.RecentOnTop != 0, Settings.ShowContext != 0, Settings.ContextSize};
    std::vector<std::wstring> rows;
    RowModel model;
    model.Build(History, o);
    for (std::size_t i = 0; i < model.RowCount(); ++i) {
      const ListRow r =
          RowTexts(History, model.At(i), [](std::string_view b) { return WideFromAnsi(b); });
      rows.push_back(r.item + L"|" + r.content + L"|" + r.lines + L"|" + r.stamp);
    }
    return rows;
  };
  const std::function<void()> changes[] = {
      [] { AppendRecord(MakeRecord(L"03-07-2024  14:05:10", L"new")); },
      [] { Settings.ShowContext = 1; },
      [] { History.Remove(2); },
      [] { Settings.RecentOnTop = 1; },
      [] { Settings.ContextSize = 1; },
      [] { History.Truncate(0); },
      [] { AppendRecord(MakeRecord(L"03-07-2024  14:05:11", L"only")); },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    SelectRow(RowCount());
    SetAllChecks(1);
    changes[i]();
    LoadList();
    EXPECT_EQ(f.Rows(), expected()) << "change " << i;
    EXPECT_EQ(SelectedRow(), 0) << "change " << i;
    for (int r = 1; r <= RowCount(); ++r) EXPECT_FALSE(RowChecked(r)) << "change " << i;
    EXPECT_EQ(SendMessageW(ListView, LVM_GETTOPINDEX, 0, 0), 0);
  }
}

// A rebuild of a list scrolled down and sideways, to fewer rows, as many or more, shows the first
// row at the top with nothing selected or focused, at the sideways place it had.
TEST(List, ARebuildOfAScrolledListStartsAtTheTopKeepingTheSidewaysPlace) {
  struct Case {
    const char* name;
    int keep;  // records kept of 200
    int add;   // records appended then
  };
  const Case cases[] = {
      {"the same rows", 200, 0},
      {"more rows", 200, 30},
      {"fewer rows, more than a page", 60, 0},
      {"fewer rows than a page", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> records;
    for (int i = 1; i <= 200; ++i) records.push_back("record " + std::to_string(i));
    MainWindowFixture f("", HistoryBytes(records));
    SendMessageW(ListView, LVM_SETCOLUMNWIDTH, 1, 3000);
    SelectRow(RowCount());
    SendMessageW(ListView, LVM_SCROLL, 120, 0);
    UpdateWindow(ListView);
    ASSERT_GT(SendMessageW(ListView, LVM_GETTOPINDEX, 0, 0), 0) << "the list is scrolled down";
    const int sideways = GetScrollPos(ListView, SB_HORZ);
    ASSERT_GT(sideways, 0) << "the list is scrolled sideways";
    History.Truncate(c.keep);
    for (int i = 0; i < c.add; ++i) AppendRecord(MakeRecord(S, L"added " + std::to_wstring(i)));
    LoadList();
    UpdateWindow(ListView);
    EXPECT_EQ(RowCount(), c.keep + c.add);
    EXPECT_EQ(SendMessageW(ListView, LVM_GETITEMCOUNT, 0, 0), c.keep + c.add);
    EXPECT_EQ(SendMessageW(ListView, LVM_GETTOPINDEX, 0, 0), 0);
    EXPECT_EQ(GetScrollPos(ListView, SB_HORZ), sideways);
    EXPECT_EQ(SelectedRow(), 0);
    EXPECT_EQ(SendMessageW(ListView, LVM_GETSELECTEDCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(ListView, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), -1);
    EXPECT_EQ(CellText(1, 2), L"record 1");
  }
}

// The list does not keep the check marks of owner-data rows: the program keeps them, and a click
// on a box, the Space key and LVM_SETITEMSTATE set them as they do on ordinary rows.
TEST(List, CheckBoxesByClickSpaceAndMessage) {
  MainWindowFixture f("ShowCheckBoxes=1\r\n", HistoryBytes({"a", "b", "c"}));
  auto stateImage = [](int row) {
    return static_cast<UINT>(
               SendMessageW(ListView, LVM_GETITEMSTATE, row - 1, LVIS_STATEIMAGEMASK)) >>
           12;
  };
  ASSERT_EQ(stateImage(2), 1u);
  // The box of row 2: the first point of the row that the list finds on its state icon.
  RECT bounds{};
  bounds.left = LVIR_BOUNDS;
  SendMessageW(ListView, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&bounds));
  LVHITTESTINFO hit{};
  for (int x = bounds.left; x < bounds.left + 40; ++x) {
    hit = LVHITTESTINFO{};
    hit.pt = {x, (bounds.top + bounds.bottom) / 2};
    if (SendMessageW(ListView, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)) == 1 &&
        (hit.flags & LVHT_ONITEMSTATEICON))
      break;
  }
  ASSERT_TRUE(hit.flags & LVHT_ONITEMSTATEICON) << "row 2 has a box";
  const LPARAM at = MAKELPARAM(hit.pt.x, hit.pt.y);
  const int selected = SelectedRow();
  SendMessageW(ListView, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(ListView, WM_LBUTTONUP, 0, at);
  EXPECT_TRUE(RowChecked(2));
  EXPECT_EQ(stateImage(2), 2u) << "as another program reads it";
  EXPECT_FALSE(RowChecked(1));
  EXPECT_EQ(SelectedRow(), selected) << "a click on the box leaves the selection as it was";
  SendMessageW(ListView, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(ListView, WM_LBUTTONUP, 0, at);
  EXPECT_FALSE(RowChecked(2));

  // Space toggles the box of the focused row.
  SetFocus(ListView);
  LVITEMW focus{};
  focus.stateMask = LVIS_FOCUSED;
  focus.state = LVIS_FOCUSED;
  SendMessageW(ListView, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&focus));
  SendMessageW(ListView, WM_KEYDOWN, VK_SPACE, 0);
  SendMessageW(ListView, WM_KEYUP, VK_SPACE, 0);
  EXPECT_TRUE(RowChecked(3));
  EXPECT_EQ(stateImage(3), 2u);
  SendMessageW(ListView, WM_KEYDOWN, VK_SPACE, 0);
  SendMessageW(ListView, WM_KEYUP, VK_SPACE, 0);
  EXPECT_FALSE(RowChecked(3));

  // LVM_SETITEMSTATE, as ListView_SetCheckState sends it, for one row and for every row.
  ListView_SetCheckState(ListView, 0, TRUE);
  EXPECT_TRUE(RowChecked(1));
  ListView_SetCheckState(ListView, -1, TRUE);
  for (int r = 1; r <= 3; ++r) EXPECT_TRUE(RowChecked(r)) << r;
  ListView_SetItemState(ListView, 1, LVIS_SELECTED | INDEXTOSTATEIMAGEMASK(1),
                        LVIS_SELECTED | LVIS_STATEIMAGEMASK);
  EXPECT_FALSE(RowChecked(2));
  EXPECT_EQ(SelectedRow(), 2) << "the selection in the same message is the list's";
  LoadList();
  for (int r = 1; r <= 3; ++r) EXPECT_FALSE(RowChecked(r)) << "a rebuild clears every box";
}

// A capture lists its record by LoadListAtNewest, which keeps the list's place where it can: it
// must end where a rebuild from the top and the selection of the newest row end, whether records
// were added or removed, and from every place near the end, where keeping it is one row off.
TEST(List, ShowingTheNewestEndsWhereARebuildAndTheSelectionEnd) {
  std::vector<std::string> records;
  for (int i = 1; i <= 60; ++i)
    records.push_back(i % 3 ? "r" + std::to_string(i) : "m\r\nm2\r\nm3");
  MainWindowFixture f("", HistoryBytes(records));
  // Scrolled so that the row is the last one shown (negative: counted from the end).
  auto scrollTo = [](int row) {
    if (row < 0) row += RowCount();
    SendMessageW(ListView, LVM_ENSUREVISIBLE, 0, FALSE);
    SendMessageW(ListView, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
  };
  auto state = [] {
    return std::make_pair(SendMessageW(ListView, LVM_GETTOPINDEX, 0, 0), SelectedRow());
  };
  const std::vector<std::wstring> original = HistoryElements();
  int n = 0;
  for (int context : {0, 1}) {
    for (int onTop : {0, 1}) {
      for (int start : {0, 25, 1000, -1, -2, -3}) {
        // Records added (1) or removed from the end (-1, -2) before the rebuild.
        for (int change : {0, 1, -1, -2}) {
          SCOPED_TRACE(testing::Message() << "context " << context << " on top " << onTop
                                          << " from row " << start << " change " << change);
          Settings.ShowContext = context;
          Settings.ContextSize = 2;
          Settings.RecentOnTop = onTop;
          const std::wstring text = L"new " + std::to_wstring(++n);
          auto apply = [&] {
            if (change > 0) AppendRecord(MakeRecord(L"03-07-2024  14:05:10", text));
            for (int k = 0; k < -change; ++k) History.Remove(RecordCount());
          };
          SetHistory(original);
          LoadList();
          scrollTo(start);
          apply();
          LoadListAtNewest();
          const auto kept = state();
          SetHistory(original);
          LoadList();
          scrollTo(start);
          apply();
          LoadList();
          HighlightMostRecent();
          EXPECT_EQ(kept, state());
          EXPECT_EQ(f.Rows().size(), static_cast<std::size_t>(RowCount()));
        }
      }
    }
  }
}

}  // namespace

namespace {

// The Content texts the list asks for while it paints, by row: what it shows.
std::map<int, std::wstring> Painted;

LRESULT CALLBACK WatchPaintedTexts(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR, DWORD_PTR) {
  const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
  if (message == WM_NOTIFY) {
    const auto* info = reinterpret_cast<const NMLVDISPINFOW*>(lParam);
    if (info->hdr.idFrom == IDC_ListView && info->hdr.code == LVN_GETDISPINFOW &&
        info->item.iSubItem == 1 && (info->item.mask & LVIF_TEXT) && info->item.pszText)
      Painted[info->item.iItem + 1] = info->item.pszText;
  }
  return result;
}

// A capture's rebuild keeps the list's place and repaints only what was added when only records
// were appended since the last rebuild. After any other change every row it shows must be
// painted anew, or the list goes on showing the old texts.
TEST(List, ACapturesRebuildAfterAnEditShowsTheNewTexts) {
  struct Case {
    const char* name;
    std::function<void()> edit;
    int record;  // whose row must show `text`
    std::wstring text;
  };
  const Case cases[] = {
      {"a re-wrap of one record",
       [] {
         History.Replace(57, AnsiFromWide(MakeRecord(L"03-07-2024  14:05:09", L"re-wrapped")));
       },
       57, L"re-wrapped"},
      {"a record removed", [] { History.Remove(50); }, 55, L"record 56"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> records;
    for (int i = 1; i <= 60; ++i) records.push_back("record " + std::to_string(i));
    MainWindowFixture f("", HistoryBytes(records));
    SelectRow(RowCount());  // the newest row at the bottom, as after a capture
    UpdateWindow(ListView);
    ASSERT_GT(SendMessageW(ListView, LVM_GETTOPINDEX, 0, 0), 0) << "the list is scrolled";
    ASSERT_TRUE(SetWindowSubclass(MainDialog, WatchPaintedTexts, 1, 0));
    Painted.clear();
    c.edit();
    AppendRecord(MakeRecord(L"03-07-2024  14:05:10", L"captured"));
    LoadListAtNewest();
    UpdateWindow(ListView);
    RemoveWindowSubclass(MainDialog, WatchPaintedTexts, 1);
    EXPECT_EQ(CellText(c.record, 2), c.text) << "the row model has the new text";
    EXPECT_EQ(Painted[c.record], c.text) << "the list painted it";
    EXPECT_EQ(Painted[RowCount()], L"captured");
  }
}

// An answer to LVN_GETDISPINFOW stays inside the buffer the list gives: at most cchTextMax
// characters, the NUL included, and nothing after them.
TEST(List, RowTextsStayInsideTheListsBuffer) {
  MainWindowFixture f("", HistoryBytes({"hello world"}));
  const std::wstring cells[] = {L" 1", L"hello world", L" 1", L"03-07-2024  14:05:09"};
  for (int column = 0; column < 4; ++column) {
    const std::wstring& full = cells[column];
    for (int room : {1, 2, 3, static_cast<int>(full.size()), static_cast<int>(full.size()) + 1,
                     static_cast<int>(full.size()) + 2}) {
      SCOPED_TRACE(testing::Message() << "column " << column << " room " << room);
      wchar_t buffer[40];
      std::fill(std::begin(buffer), std::end(buffer), L'Z');
      NMLVDISPINFOW info{};
      info.hdr.hwndFrom = ListView;
      info.hdr.idFrom = IDC_ListView;
      info.hdr.code = LVN_GETDISPINFOW;
      info.item.mask = LVIF_TEXT;
      info.item.iItem = 0;
      info.item.iSubItem = column;
      info.item.pszText = buffer;
      info.item.cchTextMax = room;
      SendMessageW(MainDialog, WM_NOTIFY, IDC_ListView, reinterpret_cast<LPARAM>(&info));
      const std::size_t shown =
          std::min<std::size_t>(full.size(), static_cast<std::size_t>(room) - 1);
      EXPECT_EQ(std::wstring(buffer, shown), full.substr(0, shown));
      EXPECT_EQ(buffer[shown], L'\0');
      for (std::size_t k = static_cast<std::size_t>(room); k < std::size(buffer); ++k)
        EXPECT_EQ(buffer[k], L'Z') << "written at " << k;
    }
  }
}

// Typing in the list: the list asks for the next row, from a start row on, whose Item text
// begins with the typed text; past the last row it goes on from the first only with LVFI_WRAP.
TEST(List, TypeAheadFindsTheNextRowAndWrapsOnlyWhenAsked) {
  std::vector<std::string> records;
  for (int i = 1; i <= 10; ++i) records.push_back("r" + std::to_string(i));
  MainWindowFixture f("", HistoryBytes(records));  // Item texts " 1" to " 10"
  struct Case {
    int start;
    const wchar_t* typed;
    UINT flags;
    LRESULT row;
  } cases[] = {
      {5, L" 2", LVFI_PARTIAL | LVFI_WRAP, 1},
      {5, L" 2", LVFI_PARTIAL, -1},
      {5, L" 7", LVFI_PARTIAL, 6},
      {5, L" 6", LVFI_PARTIAL | LVFI_WRAP, 5},
      {5, L" 1", LVFI_PARTIAL, 9},
      {5, L" 1", LVFI_STRING | LVFI_WRAP, 0},
      {5, L" 1", LVFI_STRING, -1},
      {0, L" 10", LVFI_STRING, 9},
      {9, L" 3", LVFI_PARTIAL | LVFI_WRAP, 2},
      {9, L" 3", LVFI_PARTIAL, -1},
      {3, L" x", LVFI_PARTIAL | LVFI_WRAP, -1},
      {3, L"a", LVFI_PARTIAL | LVFI_WRAP, -1},
      {3, L"1", LVFI_PARTIAL | LVFI_WRAP, -1},
      {3, L" ", LVFI_PARTIAL, 3},
      {3, L" 1 ", LVFI_PARTIAL | LVFI_WRAP, -1},
      {0, L" 100", LVFI_PARTIAL | LVFI_WRAP, -1},
      {2, L" 01", LVFI_PARTIAL | LVFI_WRAP, -1},
      {4, L" \x0661", LVFI_PARTIAL | LVFI_WRAP, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "from " << c.start << " for '" << c.typed << "' flags " << c.flags);
    NMLVFINDITEMW find{};
    find.hdr.hwndFrom = ListView;
    find.hdr.idFrom = IDC_ListView;
    find.hdr.code = LVN_ODFINDITEMW;
    find.iStart = c.start;
    find.lvfi.flags = c.flags;
    find.lvfi.psz = c.typed;
    EXPECT_EQ(SendMessageW(MainDialog, WM_NOTIFY, IDC_ListView, reinterpret_cast<LPARAM>(&find)),
              c.row);
  }
}

// Rows that do not exist answer LVM_GETITEMSTATE and LVM_SETITEMSTATE as a list view of the
// same kind answers them, whatever the program keeps for the rows that do exist.
TEST(List, RowsOutsideTheListAnswerAsTheListViewDoes) {
  MainWindowFixture f("ShowCheckBoxes=1\r\n", HistoryBytes({"a", "b", "c"}));
  HWND plain =
      CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDATA,
                      0, 0, 100, 100, MainDialog, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(plain);
  SendMessageW(plain, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES);
  SendMessageW(plain, LVM_SETCALLBACKMASK, LVIS_STATEIMAGEMASK, 0);
  SendMessageW(plain, LVM_SETITEMCOUNT, 3, 0);
  SetAllChecks(1);
  for (WPARAM row : {WPARAM(3), WPARAM(1000), WPARAM(0x80000000u), WPARAM(-1)}) {
    SCOPED_TRACE(row);
    for (UINT mask : {UINT(LVIS_STATEIMAGEMASK), UINT(LVIS_STATEIMAGEMASK | LVIS_SELECTED)})
      EXPECT_EQ(SendMessageW(ListView, LVM_GETITEMSTATE, row, mask),
                SendMessageW(plain, LVM_GETITEMSTATE, row, mask));
    if (row == WPARAM(-1)) continue;  // for LVM_SETITEMSTATE, every row
    LVITEMW item{};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(1);
    EXPECT_EQ(SendMessageW(ListView, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item)),
              SendMessageW(plain, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item)));
  }
  for (int r = 1; r <= 3; ++r) EXPECT_TRUE(RowChecked(r)) << "the rows that exist keep theirs";
  DestroyWindow(plain);
}

}  // namespace

namespace {

// The keys and a click move the one selected row as in any list with single selection, also
// where the key leads nowhere (the selection stays).
TEST(List, KeysAndClicksMoveTheOneSelectedRow) {
  std::vector<std::string> records;
  for (int i = 1; i <= 8; ++i) records.push_back("r" + std::to_string(i));
  MainWindowFixture f("", HistoryBytes(records));
  struct Case {
    int from;
    UINT key;
    int to;
  } cases[] = {{3, VK_DOWN, 4}, {3, VK_UP, 2},  {8, VK_DOWN, 8}, {1, VK_UP, 1},
               {5, VK_HOME, 1}, {2, VK_END, 8}, {1, VK_NEXT, 8}, {8, VK_PRIOR, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from row " << c.from << " key " << c.key);
    ClearRowSelection(SelectedRow());
    SelectRow(c.from);
    SetRowState(c.from, LVIS_FOCUSED, LVIS_FOCUSED);
    SendMessageW(ListView, WM_KEYDOWN, c.key, 1);
    SendMessageW(ListView, WM_KEYUP, c.key, 0xC0000001);
    EXPECT_EQ(SelectedRow(), c.to);
    EXPECT_EQ(SendMessageW(ListView, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  }
  RECT row{};
  row.left = LVIR_BOUNDS;
  SendMessageW(ListView, LVM_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&row));
  const LPARAM at = MAKELPARAM(row.left + 60, (row.top + row.bottom) / 2);
  SendMessageW(ListView, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(ListView, WM_LBUTTONUP, 0, at);
  EXPECT_EQ(SelectedRow(), 6) << "the row clicked";
  EXPECT_EQ(SendMessageW(ListView, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  SetRowState(2, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(SelectedRow(), 2) << "selecting a row by message deselects the other";
  EXPECT_EQ(SendMessageW(ListView, LVM_GETSELECTEDCOUNT, 0, 0), 1);
}

// The row the program selected last is only where the selection may be: when the list has
// selected another row since, the selected row is that one, and a rebuild clears it.
TEST(List, TheRowLastSelectedByTheProgramIsAskedNotTrusted) {
  MainWindowFixture f("", HistoryBytes({"a", "b", "c", "d", "e"}));
  SelectRow(3);
  ASSERT_EQ(SelectedRow(), 3);
  SetRowState(5, LVIS_SELECTED, LVIS_SELECTED);  // as another program selects a row
  EXPECT_EQ(SelectedRow(), 5);
  SetRowState(5, 0, LVIS_SELECTED);
  EXPECT_EQ(SelectedRow(), 0);
  SelectRow(3);
  SetRowState(4, LVIS_SELECTED, LVIS_SELECTED);
  LoadList();
  EXPECT_EQ(SelectedRow(), 0);
  EXPECT_EQ(SendMessageW(ListView, LVM_GETSELECTEDCOUNT, 0, 0), 0);
}

// The record menu pins the record selected when it opens. Appends (a capture meanwhile) leave it
// where it was, the last record too; any other change may have put another record at its
// number, even one of the same text, and then it counts as gone.
TEST(List, ThePinnedRecordIsGoneAfterAnyChangeButAppends) {
  struct Case {
    const char* name;
    int pinned;
    std::function<void()> change;
    bool gone;
  };
  const Case cases[] = {
      {"nothing", 3, [] {}, false},
      {"a capture after the last record", 3,
       [] { AppendRecord(MakeRecord(L"03-07-2024  14:05:10", L"new")); }, false},
      {"a capture after another record", 1,
       [] { AppendRecord(MakeRecord(L"03-07-2024  14:05:10", L"new")); }, false},
      // Records 1 and 2 have the same stamp and text.
      {"removed, a record of the same text now at its number", 1, [] { History.Remove(1); }, true},
      {"the last removed", 3, [] { History.Remove(3); }, true},
      {"re-wrapped", 2,
       [] { History.Replace(2, AnsiFromWide(MakeRecord(L"03-07-2024  14:05:09", L"w"))); }, true},
      {"history started afresh with the same text", 1,
       [] {
         History.Clear();
         AppendRecord(MakeRecord(L"03-07-2024  14:05:09", L"same"));
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindowFixture f("", HistoryBytes({"same", "same", "other"}));
    ClearRowSelection(SelectedRow());
    SelectRecordRow(c.pinned);
    const PinnedSelection pin;
    c.change();
    LoadListAtNewest();
    EXPECT_EQ(PinnedRecordGone(), c.gone);
    EXPECT_EQ(TargetRow().record, c.pinned) << "the command's target stays the pinned row";
  }
}

}  // namespace
