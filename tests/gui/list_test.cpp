// The history list filled from the history file, and the services that select rows.
#include <gtest/gtest.h>

#include "record_text.h"

#include "commands/command_ids.h"
#include "history/history_store.h"
#include "mainwindow/main_window.h"
#include "platform/text.h"
#include "settings/settings_file.h"
#include "test_support.h"
#include "view/history_list.h"
#include "view/list_model.h"

#include <functional>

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
  // selecting neither moves the focus nor leaves a second row selected
  const UINT state = static_cast<UINT>(SendMessageW(ListView, LVM_GETITEMSTATE, 4, LVIS_FOCUSED));
  EXPECT_EQ(state & LVIS_FOCUSED, 0u);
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
// must end where a rebuild from the top and the selection of the newest row end.
TEST(List, ShowingTheNewestEndsWhereARebuildAndTheSelectionEnd) {
  std::vector<std::string> records;
  for (int i = 1; i <= 60; ++i)
    records.push_back(i % 3 ? "r" + std::to_string(i) : "m\r\nm2\r\nm3");
  MainWindowFixture f("", HistoryBytes(records));
  auto scrollTo = [](int top) {
    SendMessageW(ListView, LVM_ENSUREVISIBLE, 0, FALSE);
    SendMessageW(ListView, LVM_ENSUREVISIBLE, static_cast<WPARAM>(top), FALSE);
  };
  auto state = [] {
    return std::make_pair(SendMessageW(ListView, LVM_GETTOPINDEX, 0, 0), SelectedRow());
  };
  int n = 0;
  for (int context : {0, 1}) {
    for (int onTop : {0, 1}) {
      for (int start : {0, 25, 1000}) {
        for (bool append : {false, true}) {
          SCOPED_TRACE(testing::Message() << "context " << context << " on top " << onTop
                                          << " from row " << start << (append ? " append" : ""));
          Settings.ShowContext = context;
          Settings.ContextSize = 2;
          Settings.RecentOnTop = onTop;
          const std::wstring text = L"new " + std::to_wstring(++n);
          LoadList();
          scrollTo(start);
          if (append) AppendRecord(MakeRecord(L"03-07-2024  14:05:10", text));
          LoadListAtNewest();
          const auto kept = state();
          if (append) History.Remove(RecordCount());
          LoadList();
          scrollTo(start);
          if (append) AppendRecord(MakeRecord(L"03-07-2024  14:05:10", text));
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
