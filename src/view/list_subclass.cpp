// The history list's subclass: the check marks that the program keeps for the rows, the answers
// to the list's state messages, and the input that makes the list change its selection.
#include <windowsx.h>

#include "app/main_handles.h"
#include "app/start_stamps.h"
#include "view/history_list.h"
#include "view/list_rows.h"

namespace scrapkeep {

namespace {

// The list view's own procedure, which the history list's procedure passes messages on to. The
// list is subclassed by replacing its procedure rather than with SetWindowSubclass: under Wine
// that helper looks up its chain in a window property on every message, a call to the Wine
// server, twice a message here (about 0.17 ms where a list message itself takes microseconds).
WNDPROC ListOwnProc = nullptr;

LRESULT PassOn(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(ListOwnProc, list, message, wParam, lParam);
}

void RedrawRow(std::size_t index) {
  if (ListView) SendMessageW(ListView, LVM_REDRAWITEMS, index, index);
}

}  // namespace

bool ChecksShown() {
  return ListView &&
         (SendMessageW(ListView, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES) != 0;
}

bool CheckedAt(std::size_t index) {
  return Checks.Checked(index);
}

void SetCheckAt(std::size_t index, bool checked) {
  if (Checks.Set(index, checked)) RedrawRow(index);
}

void SetEveryCheck(bool checked) {
  Checks.Reset(ListRowsShown.RowCount(), checked);
  if (ListView) InvalidateRect(ListView, nullptr, FALSE);
}

// As an ordinary row's: 2 when checked, else 1 while the list shows boxes and 0 without them.
UINT StateImageAt(std::size_t index) {
  if (CheckedAt(index)) return INDEXTOSTATEIMAGEMASK(2);
  return ChecksShown() ? INDEXTOSTATEIMAGEMASK(1) : 0;
}

void ClearRowState(int index, UINT stateMask) {
  LVITEMW item{};
  item.stateMask = stateMask;
  SendMessageW(ListView, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&item));
}

namespace {

bool RowExists(WPARAM index) {
  return static_cast<std::size_t>(index) < ListRowsShown.RowCount();
}

// The list deselects every other row whenever it selects one: for owner data it visits every row
// of the list to do so, unless none is selected. So the one selected row is deselected here
// first, which the list does at once, and the list then finds nothing else to deselect.
// Returns the row that was selected (1-based, 0 for none).
int DeselectBeforeTheList() {
  const int selected = SelectedRow();
  if (selected) ClearRowState(selected - 1, LVIS_SELECTED);
  return selected;
}

// Input that makes the list select a row of its own choosing: keys, type-ahead, clicks. When the
// list then selects nothing (the key led nowhere), the row that was selected is selected again.
LRESULT PassSelectingInput(HWND list, UINT message, WPARAM wParam, LPARAM lParam, bool restore) {
  const int selected = DeselectBeforeTheList();
  const LRESULT result = PassOn(list, message, wParam, lParam);
  if (restore && selected && ListView && SendMessageW(ListView, LVM_GETSELECTEDCOUNT, 0, 0) == 0 &&
      selected <= RowCount())
    MarkRowSelected(selected);
  return result;
}

bool MovesSelection(WPARAM key) {
  switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
    case VK_SPACE:
      return true;
    default:
      return false;
  }
}

// LVM_SETITEMSTATE: the check marks are kept here; a row selected while another is selected has
// the other deselected first (see DeselectBeforeTheList). Rows outside the list are the list's.
LRESULT SetItemState(HWND list, WPARAM wParam, const LVITEMW* item) {
  const bool all = wParam == static_cast<WPARAM>(-1);
  if (!item || (!all && !RowExists(wParam)))
    return PassOn(list, LVM_SETITEMSTATE, wParam, reinterpret_cast<LPARAM>(item));
  LVITEMW rest = *item;
  if (item->stateMask & LVIS_STATEIMAGEMASK) {
    const bool checked = ((item->state & LVIS_STATEIMAGEMASK) >> 12) == 2;
    if (all)
      SetEveryCheck(checked);
    else
      SetCheckAt(wParam, checked);
    rest.stateMask &= ~LVIS_STATEIMAGEMASK;
    if (!rest.stateMask) return TRUE;
  }
  if (rest.stateMask & LVIS_SELECTED) {
    const bool selecting = (rest.state & LVIS_SELECTED) != 0;
    if (all && !selecting) {
      // Nothing selected is what the list checks before it visits every row.
      DeselectBeforeTheList();
    } else if (!all && selecting) {
      const int selected = SelectedRow();
      if (selected && static_cast<WPARAM>(selected - 1) != wParam)
        ClearRowState(selected - 1, LVIS_SELECTED);
      // Where SelectedRow looks first, whoever sent the message.
      LastMarkedRow = static_cast<int>(wParam) + 1;
    }
  }
  if (all && (rest.stateMask & LVIS_FOCUSED) && !(rest.state & LVIS_FOCUSED)) {
    const LRESULT focused =
        SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED);
    if (focused >= 0) ClearRowState(static_cast<int>(focused), LVIS_FOCUSED);
    rest.stateMask &= ~LVIS_FOCUSED;
    if (!rest.stateMask) return TRUE;
  }
  return PassOn(list, LVM_SETITEMSTATE, wParam, reinterpret_cast<LPARAM>(&rest));
}

// The list keeps selection and focus of owner-data rows itself; the check marks are kept here,
// so the messages and the clicks that set them are taken before the list sees them.
LRESULT CALLBACK HistoryListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
#ifdef SCRAPKEEP_START_STAMPS
  // In the start's time stamps: the benchmark's first questions and the first paints.
  if (message == LVM_GETITEMCOUNT && InSendMessage()) {
    static int asked = 0;
    if (asked++ < 3) StartStamp("row count asked by another thread");
  }
  if (message == WM_PAINT) {
    static int painted = 0;
    if (painted++ < 3) StartStamp("list paint");
  }
#endif
  switch (message) {
    case LVM_SETITEMSTATE:
      return SetItemState(list, wParam, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_GETITEMSTATE: {
      LRESULT state = PassOn(list, message, wParam, lParam);
      if (RowExists(wParam) && (static_cast<UINT>(lParam) & LVIS_STATEIMAGEMASK)) {
        state &= ~static_cast<LRESULT>(LVIS_STATEIMAGEMASK);
        state |= StateImageAt(wParam);
      }
      return state;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
      LVHITTESTINFO hit{};
      hit.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const auto index = SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
      if (index < 0) break;
      if (message != WM_RBUTTONDOWN && ChecksShown() && (hit.flags & LVHT_ONITEMSTATEICON)) {
        SetCheckAt(static_cast<std::size_t>(index), !CheckedAt(static_cast<std::size_t>(index)));
        if (message == WM_LBUTTONDOWN) {
          // As a click on an ordinary row's box: the list takes the keyboard, the selection
          // stays.
          SetFocus(list);
          return 0;
        }
        break;
      }
      // A double click selects nothing (its first click did), and a right click on the selected
      // row keeps it; the menu that follows may rebuild the list, so nothing is restored then.
      if (message == WM_LBUTTONDBLCLK || index + 1 == SelectedRow()) break;
      return PassSelectingInput(list, message, wParam, lParam, message == WM_LBUTTONDOWN);
    }
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && ChecksShown()) {
        const auto focused =
            SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED);
        if (focused >= 0)
          SetCheckAt(static_cast<std::size_t>(focused),
                     !CheckedAt(static_cast<std::size_t>(focused)));
      }
      if (MovesSelection(wParam)) return PassSelectingInput(list, message, wParam, lParam, true);
      break;
    case WM_CHAR:
      return PassSelectingInput(list, message, wParam, lParam, true);
    case WM_NCDESTROY:
      SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListOwnProc));
      break;
    default:
      break;
  }
  return PassOn(list, message, wParam, lParam);
}

}  // namespace

void PrepareHistoryList(HWND list) {
  ListOwnProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HistoryListProc)));
  // The check marks are asked for on every draw and read.
  SendMessageW(list, LVM_SETCALLBACKMASK, LVIS_STATEIMAGEMASK, 0);
}

}  // namespace scrapkeep
