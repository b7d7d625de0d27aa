// Every way the list's selection moves touches the rows it changes and no other: the owner-data
// list deselects the other rows itself only by visiting every row, which the program spares it.
#include <gtest/gtest.h>

#include "record_text.h"

#include <functional>
#include <string>
#include <vector>

#include "app/main_handles.h"
#include "mainwindow/main_window.h"
#include "platform/win.h"
#include "test_support.h"
#include "view/history_list.h"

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
