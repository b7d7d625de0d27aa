// The history list filled from the history file, and the services that select rows.
#include <gtest/gtest.h>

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
  PumpUntil([] { return false; }, 200);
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
      const ListRow r = RowTexts(History, model.At(i), [](std::string_view b) { return WideFromAnsi(b); });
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

}  // namespace
