// Every way the list's selection moves touches the rows it changes and no other: the owner-data
// list deselects the other rows itself only by visiting every row, which the program spares it.
#include <gtest/gtest.h>

#include "record_text.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "app/main_handles.h"
#include "commands/command_ids.h"
#include "history/history_store.h"
#include "mainwindow/main_window.h"
#include "platform/win.h"
#include "test_support.h"
#include "view/history_list.h"
#include "view/search_dialog.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

// Counts the rows whose state the list reports changed to the main window; a change of every
// row at once (item -1) counts as every row.
class RowChangeCounter {
 public:
  RowChangeCounter() { SetWindowSubclass(MainDialog, Proc, 77, reinterpret_cast<DWORD_PTR>(this)); }
  ~RowChangeCounter() { RemoveWindowSubclass(MainDialog, Proc, 77); }
  RowChangeCounter(const RowChangeCounter&) = delete;
  RowChangeCounter& operator=(const RowChangeCounter&) = delete;
  long long Rows() const { return rows_; }
  void Reset() { rows_ = 0; }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR self) {
    if (message == WM_NOTIFY) {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->hwndFrom == ListView && header->code == LVN_ITEMCHANGED) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        if ((change->uChanged & LVIF_STATE) &&
            ((change->uOldState ^ change->uNewState) & LVIS_SELECTED || change->iItem < 0)) {
          auto* counter = reinterpret_cast<RowChangeCounter*>(self);
          counter->rows_ += change->iItem < 0 ? RowCount() : 1;
        }
      }
    }
    return DefSubclassProc(window, message, wParam, lParam);
  }
  long long rows_ = 0;
};

void Key(UINT key) {
  SendMessageW(ListView, WM_KEYDOWN, key, 1);
  SendMessageW(ListView, WM_KEYUP, key, 0xC0000001);
}

void Click(int row) {
  RECT rect{};
  rect.left = LVIR_BOUNDS;
  SendMessageW(ListView, LVM_GETITEMRECT, static_cast<WPARAM>(row - 1),
               reinterpret_cast<LPARAM>(&rect));
  const LPARAM at = MAKELPARAM(rect.left + 60, (rect.top + rect.bottom) / 2);
  SendMessageW(ListView, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(ListView, WM_LBUTTONUP, 0, at);
}

const wchar_t* SearchTerm = L"";

// Types the term into the open search dialog, presses "Search" and closes the dialog.
void CALLBACK SearchAndClose(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  if (!SearchDialog || !IsWindow(SearchDialog)) return;
  SetDlgItemTextW(SearchDialog, IDC_SearchText, SearchTerm);
  SendMessageW(SearchDialog, WM_COMMAND, MAKEWPARAM(IDC_SearchButton, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(SearchDialog, IDC_SearchButton)));
  DestroyWindow(SearchDialog);
}

// A search from the search dialog, as the user runs it.
void Search(const wchar_t* term) {
  SearchTerm = term;
  SetTimer(nullptr, 0, 10, SearchAndClose);
  SendMessageW(MainDialog, WM_COMMAND, ID_ToolSearch, 0);
}

// Under Wine the list's type-ahead never finds a row here (it sends no blank, with which every
// Item text begins), so a typed letter leaves the selection where it was.
TEST(SelectionPaths, EachPathChangesNoRowButTheTwoItMovesBetween) {
  constexpr int N = 400;
  std::vector<std::string> records;
  for (int i = 1; i <= N; ++i) records.push_back("r" + std::to_string(i));
  MainWindowFixture f("", HistoryBytes(records));
  const struct {
    const char* name;
    int from;
    std::function<void()> move;
    int to;  // 0: somewhere else
  } paths[] = {
      {"Down", 3, [] { Key(VK_DOWN); }, 4},
      {"Up", 3, [] { Key(VK_UP); }, 2},
      {"Page Down", 3, [] { Key(VK_NEXT); }, 0},
      {"Page Up", 300, [] { Key(VK_PRIOR); }, 0},
      {"Home", 200, [] { Key(VK_HOME); }, 1},
      {"End", 2, [] { Key(VK_END); }, N},
      {"type-ahead", 5, [] { SendMessageW(ListView, WM_CHAR, L'r', 1); }, 5},
      {"a click", 2, [] { Click(4); }, 4},
      {"a selection by message", 7, [] { SetRowState(9, LVIS_SELECTED, LVIS_SELECTED); }, 9},
      {"a selection and focus by message", 7,
       [] { SetRowState(9, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED); }, 9},
  };
  RowChangeCounter counter;
  for (const auto& p : paths) {
    SCOPED_TRACE(p.name);
    ClearRowSelection(SelectedRow());
    SelectRow(p.from);
    SetRowState(p.from, LVIS_FOCUSED, LVIS_FOCUSED);
    SendMessageW(ListView, LVM_ENSUREVISIBLE, static_cast<WPARAM>(p.from - 1), FALSE);
    ASSERT_EQ(SelectedRow(), p.from);
    counter.Reset();
    p.move();
    if (p.to) {
      EXPECT_EQ(SelectedRow(), p.to);
    } else {
      EXPECT_NE(SelectedRow(), p.from);
    }
    EXPECT_EQ(SendMessageW(ListView, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    EXPECT_LE(counter.Rows(), 2) << "the row deselected and the row selected, no other";
  }
}

}  // namespace

// Every way the program selects a row gives that row the focus too, so that Up and Down go on
// from it: the list's own keys move from the focused row, and a rebuild leaves none focused.
TEST(SelectionPaths, UpAndDownGoOnFromTheRowEachPathSelected) {
  constexpr int N = 12;
  std::vector<std::string> records;
  for (int i = 1; i <= N; ++i) records.push_back("r" + std::to_string(i));
  const struct {
    const char* name;
    const char* ini;
    std::function<void(MainWindowFixture&)> select;
    int selected;  // 0: none, -1: the last row
    int rows;      // 0: as many as there are (a start with AutoCapture may capture too)
  } paths[] = {
      {"a start", "LastSelected=5\r\n", [](MainWindowFixture&) {}, 5, N},
      {"a capture", "AutoCapture=1\r\n",
       [](MainWindowFixture&) {
         Settle();
         const int before = RecordCount();
         SetClipboardTextAsOther(L"copied");
         PumpUntil([&] { return RecordCount() == before + 1; });
       },
       -1, 0},
      {"a capture, newest on top", "AutoCapture=1\r\nRecentOnTop=1\r\n",
       [](MainWindowFixture&) {
         Settle();
         const int before = RecordCount();
         SetClipboardTextAsOther(L"copied");
         PumpUntil([&] { return RecordCount() == before + 1; });
       },
       1, 0},
      {"Paste", "",
       [](MainWindowFixture& f) {
         SetClipboardTextAsOther(L"pasted");
         f.Command(ID_PasteClipboard);
       },
       N + 1, N + 1},
      {"a delete", "Ask=0\r\n",
       [](MainWindowFixture& f) {
         MarkRowSelected(6);
         f.Command(ID_DeleteItem);
       },
       6, N - 1},
      {"a search", "",
       [](MainWindowFixture&) {
         SetRowState(7, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
         Search(L"r1");  // r1, r10, r11, r12
       },
       0, 4},
      {"Reload", "",
       [](MainWindowFixture& f) {
         MarkRowSelected(3);
         f.Command(ID_Reload);
       },
       N, N},
      {"Make Most Recent", "",
       [](MainWindowFixture& f) {
         MarkRowSelected(3);
         f.Command(ID_MakeMostRecent);
       },
       N, N},
      {"Reduce", "Ask=0\r\nMaxItems=8\r\n",
       [](MainWindowFixture& f) {
         MarkRowSelected(4);
         f.Command(ID_ReduceHistory);
       },
       4, 8},
      {"Most Recent On Top", "",
       [](MainWindowFixture& f) { f.Command(ID_RecentOnTop); }, 1, N},
  };
  for (const auto& p : paths) {
    SCOPED_TRACE(p.name);
    MainWindowFixture f(p.ini, HistoryBytes(records));
    p.select(f);
    Settle();
    const int rows = p.rows ? p.rows : RowCount();
    const int selected = p.selected < 0 ? rows : p.selected;
    ASSERT_EQ(RowCount(), rows);
    ASSERT_EQ(SelectedRow(), selected);
    RowChangeCounter counter;
    if (selected) {
      const int up = std::max(selected - 1, 1);
      Key(VK_UP);
      EXPECT_EQ(SelectedRow(), up) << "after Up";
      Key(VK_DOWN);
      EXPECT_EQ(SelectedRow(), up + 1) << "after Up, Down";
      Key(VK_DOWN);
      EXPECT_EQ(SelectedRow(), std::min(up + 2, rows)) << "after Up, Down, Down";
    } else {
      // Nothing selected and nothing focused: the keys start from the top.
      Key(VK_DOWN);
      EXPECT_EQ(SelectedRow(), 1) << "after Down";
      Key(VK_DOWN);
      EXPECT_EQ(SelectedRow(), 2) << "after Down, Down";
      Key(VK_UP);
      EXPECT_EQ(SelectedRow(), 1) << "after Down, Down, Up";
    }
    EXPECT_EQ(SendMessageW(ListView, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    EXPECT_LE(counter.Rows(), 6) << "each key changes the row it leaves and the row it selects";
  }
}
