#include "view/history_list.h"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "app/dpi.h"
#include "app/main_handles.h"
#include "app/trace.h"
#include "history/history_store.h"
#include "history/scan_parts.h"
#include "platform/error_report.h"
#include "platform/error_text.h"
#include "platform/handles.h"
#include "platform/text.h"
#include "settings/settings_file.h"
#include "view/hidden_list.h"
#include "view/list_rows.h"

namespace scrapkeep {

bool SearchActive = false;
RowModel ListRowsShown;
RowChecks Checks;
int LastMarkedRow = 0;

namespace {

// Nothing selected and nothing focused. The list keeps one selected row at most.
void ClearSelectionAndFocus() {
  if (const int row = SelectedRow()) ClearRowState(row - 1, LVIS_SELECTED);
  // A selection not found above is cleared as the list clears every row's.
  if (SendMessageW(ListView, LVM_GETSELECTEDCOUNT, 0, 0) > 0) ClearRowState(-1, LVIS_SELECTED);
  const int focused = static_cast<int>(
      SendMessageW(ListView, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
  if (focused >= 0) ClearRowState(focused, LVIS_FOCUSED);
}

bool OnlyAddedAtTheEnd(bool anyChecked, bool wasOnTop) {
  return !anyChecked && !wasOnTop && !ListRowsShown.Options().recentOnTop &&
         ListRowsShown.OnlyAppended();
}

// Set by a capture's rebuild that gave the list its new count while it was hidden from drawing,
// so that its scroll bar was not drawn for the count: the selection of the newest row that
// follows scrolls the list and draws the scroll bar once for both. Until then the scroll bar
// and any new row in sight are not drawn.
bool CountOutOfSight = false;

// Sets the list's count as LVM_SETITEMCOUNT does, but with the list hidden from drawing when
// only rows were added below its place: under Wine the list draws its themed scroll bar at once
// for a new count (about 8 ms at a time, the most of a capture's work), and the scroll to the
// newest row draws it again. Showing the list again invalidates nothing: the rows in sight have
// not changed.
void SetCountOutOfSight(std::size_t rows) {
  if (!IsWindowVisible(ListView)) {
    SendMessageW(ListView, LVM_SETITEMCOUNT, rows, LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
    return;
  }
  // Hiding drops what was due to be painted (the row whose selection was just cleared, the
  // header): it is due again once the list is shown.
  const HRGN due = CreateRectRgn(0, 0, 0, 0);
  const bool rowsDue = due && GetUpdateRgn(ListView, due, FALSE) > NULLREGION;
  const HWND header = reinterpret_cast<HWND>(SendMessageW(ListView, LVM_GETHEADER, 0, 0));
  const bool headerDue = header && GetUpdateRect(header, nullptr, FALSE);
  DefWindowProcW(ListView, WM_SETREDRAW, FALSE, 0);
  SendMessageW(ListView, LVM_SETITEMCOUNT, rows, LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
  DefWindowProcW(ListView, WM_SETREDRAW, TRUE, 0);
  if (rowsDue) InvalidateRgn(ListView, due, FALSE);
  if (due) DeleteObject(due);
  if (headerDue) InvalidateRect(header, nullptr, TRUE);
  CountOutOfSight = true;
}

// Scrolls the list to its first row; the sideways place stays.
void ScrollToTheTop() {
  const LRESULT top = SendMessageW(ListView, LVM_GETTOPINDEX, 0, 0);
  if (top <= 0) return;
  RECT row{};
  row.left = LVIR_BOUNDS;
  SendMessageW(ListView, LVM_GETITEMRECT, static_cast<WPARAM>(top), reinterpret_cast<LPARAM>(&row));
  // The list scrolls by whole rows and stops at its first one.
  SendMessageW(ListView, LVM_SCROLL, 0, -(top + 1) * (row.bottom - row.top));
}

// Shows the row model's rows as a fresh fill would leave them: nothing selected or focused,
// every check box cleared, scrolled to the top. With newestNext the caller selects the newest
// row at once: the list then keeps its place, since scrolling to that row from the top or from
// here ends at the same place, and repaints only what changed when rows were only added. A list
// the caller hid already stays hidden to the end.
void ShowRows(bool newestNext, bool anyChecked, bool wasOnTop, std::optional<HiddenList>& hidden) {
  const std::size_t rows = ListRowsShown.RowCount();
  // Without the newest row to go to, the list goes back to the first row and is drawn whole, so
  // its new count and place are taken out of sight.
  const bool toTop = !newestNext && SendMessageW(ListView, LVM_GETTOPINDEX, 0, 0) > 0;
  if (!hidden && (toTop || (!newestNext && static_cast<std::size_t>(SendMessageW(
                                               ListView, LVM_GETITEMCOUNT, 0, 0)) != rows)))
    hidden.emplace(ListView);
  ClearSelectionAndFocus();
  const bool added = newestNext && OnlyAddedAtTheEnd(anyChecked, wasOnTop);
  if (toTop) ScrollToTheTop();
  // Rows added below the rows shown whole: the selection of the newest row scrolls to it.
  const bool below = added && !hidden && !Settings.RecentOnTop &&
                     SendMessageW(ListView, LVM_GETTOPINDEX, 0, 0) +
                             SendMessageW(ListView, LVM_GETCOUNTPERPAGE, 0, 0) <=
                         SendMessageW(ListView, LVM_GETITEMCOUNT, 0, 0);
  if (below)
    SetCountOutOfSight(rows);
  else
    SendMessageW(ListView, LVM_SETITEMCOUNT, rows, LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
  // The newest record's row lies at or below the last row shown whole: scrolled to from the
  // top or from here, it ends as the bottom row either way.
  bool keepPlace = false;
  if (newestNext && !Settings.RecentOnTop && ListRowsShown.ListedCount() > 0) {
    const long long target =
        ListRowsShown.RowOfRecord(static_cast<int>(ListRowsShown.NewestListed()));
    const LRESULT top = SendMessageW(ListView, LVM_GETTOPINDEX, 0, 0);
    const LRESULT page = SendMessageW(ListView, LVM_GETCOUNTPERPAGE, 0, 0);
    keepPlace = target >= 0 && target >= top + page - 1;
  }
  // Back to the first row, as after deleting every row; the sideways position stays.
  if (!keepPlace && !toTop && SendMessageW(ListView, LVM_GETTOPINDEX, 0, 0) > 0) {
    if (!hidden) hidden.emplace(ListView);
    ScrollToTheTop();
  }
  SendMessageW(ListView, LVM_SETSELECTIONMARK, 0, -1);
  // Drawn when the thread next paints: the command that follows usually scrolls to its row.
  // The list draws every pixel of its rows itself, so nothing is erased first.
  if (!hidden && !(added && keepPlace)) InvalidateRect(ListView, nullptr, FALSE);
  hidden.reset();
}

void Rebuild(bool newestNext) {
  Trace("LOADLIST");
  WaitCursor wait;
  ListOptions options;
  options.recentOnTop = Settings.RecentOnTop != 0;
  options.showContext = Settings.ShowContext != 0;
  options.contextSize = Settings.ContextSize;
  const bool anyChecked = Checks.Any();
  const bool wasOnTop = ListRowsShown.Options().recentOnTop;
  // A search mostly changes the count: the list is hidden from drawing meanwhile, while the
  // scan's threads read the history.
  std::optional<HiddenList> hidden;
  // Built in place: a capture's rebuild then reuses the memory of the last one.
  try {
    if (SearchActive) {
      const WhileScanning hide([&] {
        if (ListView) hidden.emplace(ListView);
      });
      const std::vector<std::uint32_t> matches = SearchMatches();
      ListRowsShown.Build(History, options, &matches);
    } else {
      ListRowsShown.Build(History, options);
    }
    Checks.Reset(ListRowsShown.RowCount());
  } catch (const std::bad_alloc&) {
    ListRowsShown.Clear();
    Checks.Reset(0);
    ReportError(ErrOutOfMemory, "LoadList");
  }
  if (ListView) ShowRows(newestNext, anyChecked, wasOnTop, hidden);

  // Each listed record passes its stamp through LastDateTime; the last word is record N's.
  const int n = RecordCount();
  SetText(Settings.LastDateTime,
          StampOf(History.Element(static_cast<std::size_t>(n)), WideFromAnsi));
  SetStatusText(StatusText(n, Settings.LastDateTime));
}

}  // namespace

namespace {

// The row selected when a menu opened, and the history's edit stamp then: while the stamp stays,
// only appends have happened, so the record at the pinned number is still the pinned one. Any
// other change may have put another record (even one of the same text) at that number.
struct Pin {
  bool active = false;
  CommandTarget target;
  std::uint64_t edits = 0;
};
Pin ThePin;

CommandTarget SelectedTarget() {
  CommandTarget t;
  const int row = SelectedRow();
  if (row >= 1 && row <= RowCount()) {
    const RowRef ref = ListRowsShown.At(static_cast<std::size_t>(row - 1));
    t.record = ref.record;
    t.line = ref.line;
  }
  return t;
}

}  // namespace

PinnedSelection::PinnedSelection() {
  ThePin = Pin{};
  ThePin.target = SelectedTarget();
  ThePin.edits = History.Edits();
  ThePin.active = true;
}

PinnedSelection::~PinnedSelection() {
  ThePin = Pin{};
}

CommandTarget TargetRow() {
  return ThePin.active ? ThePin.target : SelectedTarget();
}

bool PinnedRecordGone() {
  const CommandTarget& t = ThePin.target;
  return ThePin.active && t.record != 0 &&
         (t.record > RecordCount() || History.Edits() != ThePin.edits);
}

std::wstring TargetCellText(const CommandTarget& target, int column) {
  if (target.record == 0) return {};
  return CellOfRow({target.record, target.line}, column - 1, CellBufferSize - 1);
}

const RowModel& ListedRows() {
  return ListRowsShown;
}

void LoadList() {
  Rebuild(false);
}

void LoadListAtNewest() {
  CountOutOfSight = false;
  Rebuild(true);
  const LRESULT top = ListView ? SendMessageW(ListView, LVM_GETTOPINDEX, 0, 0) : 0;
  HighlightMostRecent();
  // The scroll to the newest row drew the scroll bar and the rows it brought in, but for the
  // part of the newest row that lay in the room below the last whole row, where the hidden list
  // drew nothing: that row and the room below it are drawn again, the whole width. A list that
  // did not scroll is drawn whole.
  if (CountOutOfSight) {
    if (SendMessageW(ListView, LVM_GETTOPINDEX, 0, 0) == top) {
      RedrawWindow(ListView, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
    } else if (const int row = SelectedRow()) {
      RECT bounds{}, client{};
      bounds.left = LVIR_BOUNDS;
      if (GetClientRect(ListView, &client) &&
          SendMessageW(ListView, LVM_GETITEMRECT, static_cast<WPARAM>(row - 1),
                       reinterpret_cast<LPARAM>(&bounds))) {
        client.top = bounds.top;
        InvalidateRect(ListView, &client, TRUE);
      }
    }
  }
  CountOutOfSight = false;
}

void LoadListKeepingRecord() {
  const int r = TargetRow().record;
  LoadList();
  SelectRecordRow(r);
}

int RowCount() {
  return ListView ? static_cast<int>(ListRowsShown.RowCount()) : 0;
}

int SelectedRow() {
  if (!ListView) return 0;
  // The list finds a selected owner-data row by asking every row in turn; it counts its
  // selection at once, though, and the one row of a single selection is nearly always the
  // focused row, the selection mark or the row this program selected, which are checked first.
  const LRESULT selected = SendMessageW(ListView, LVM_GETSELECTEDCOUNT, 0, 0);
  if (selected == 0) return 0;
  if (selected == 1) {
    // The list's own count: during a rebuild the row model may already hold the new rows.
    const auto count = static_cast<int>(SendMessageW(ListView, LVM_GETITEMCOUNT, 0, 0));
    const LRESULT candidates[] = {
        SendMessageW(ListView, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED),
        SendMessageW(ListView, LVM_GETSELECTIONMARK, 0, 0), LastMarkedRow - 1};
    for (const LRESULT index : candidates) {
      if (index >= 0 && index < count &&
          (SendMessageW(ListView, LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_SELECTED) &
           LVIS_SELECTED))
        return static_cast<int>(index) + 1;
    }
  }
  const int index = static_cast<int>(
      SendMessageW(ListView, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  return index < 0 ? 0 : index + 1;
}

bool IsRecordRow(int row) {
  if (row < 1 || row > RowCount()) return false;
  const RowRef ref = ListRowsShown.At(static_cast<std::size_t>(row - 1));
  return ref.RecordRow();
}

std::wstring CellText(int row, int column) {
  if (!ListView || row < 1 || row > RowCount() || column < 1) return {};
  return CellOf(static_cast<std::size_t>(row - 1), column - 1, CellBufferSize - 1);
}

bool RowChecked(int row) {
  return ListView && row >= 1 && CheckedAt(static_cast<std::size_t>(row - 1));
}

void SetRowChecked(int row, bool checked) {
  if (!ListView || row < 1) return;
  SetCheckAt(static_cast<std::size_t>(row - 1), checked);
}

void MarkRowSelected(int row) {
  if (!ListView || row < 1 || row > RowCount()) return;
  LVITEMW item{};
  item.stateMask = LVIS_SELECTED;
  item.state = LVIS_SELECTED;
  SendMessageW(ListView, LVM_SETITEMSTATE, row - 1, reinterpret_cast<LPARAM>(&item));
  LastMarkedRow = row;
}

void MarkRowSelectedAndFocused(int row) {
  if (!ListView || row < 1 || row > RowCount()) return;
  LVITEMW item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(ListView, LVM_SETITEMSTATE, row - 1, reinterpret_cast<LPARAM>(&item));
  LastMarkedRow = row;
}

void ClearRowSelection(int row) {
  if (!ListView || row < 1) return;
  LVITEMW item{};
  item.stateMask = LVIS_SELECTED;
  item.state = 0;
  SendMessageW(ListView, LVM_SETITEMSTATE, row - 1, reinterpret_cast<LPARAM>(&item));
}

void SelectRow(int row) {
  if (!ListView || row < 1 || row > RowCount()) return;
  MarkRowSelectedAndFocused(row);
  SendMessageW(ListView, LVM_ENSUREVISIBLE, row - 1, FALSE);
}

void HighlightMostRecent() {
  Trace("HIGHLIGHTMOSTRECENT");
  if (Settings.RecentOnTop)
    SelectRow(1);
  else
    SelectRecordRowAtOrAbove(RowCount());
}

void SelectRecordRowAtOrAbove(int row) {
  Trace("SELECTRECORDROWATORABOVE");
  for (int r = std::min(row, RowCount()); r >= 1; --r) {
    if (IsRecordRow(r)) {
      SelectRow(r);
      return;
    }
  }
}

void SelectRecordRow(int number) {
  Trace("SELECTRECORDROW");
  if (!ListView) return;
  const long long index = ListRowsShown.RowOfRecord(number);
  if (index >= 0) SelectRow(static_cast<int>(index) + 1);
}

int RecordNumberOfRow(int row) {
  Trace("RECORDNUMBEROFROW");
  row = std::min(row, RowCount());
  if (row < 1) return 0;
  // A context row belongs to the record row above it, which is its own record's.
  return ListRowsShown.At(static_cast<std::size_t>(row - 1)).record;
}

void SetAllChecks(int state) {
  Trace("SETALLCHECKS");
  if (ListView) SetEveryCheck(state != 0);
}

void DeleteAllRows() {
  ListRowsShown.Clear();
  Checks.Reset(0);
  if (ListView) SendMessageW(ListView, LVM_DELETEALLITEMS, 0, 0);
}

namespace {

// The width in pixels of the text the status bar shows, in its font; -1 when not known. And the
// text last set, in that bar: the same text again changes nothing and paints nothing.
int StatusTextShown = -1;
HWND StatusTextBar = nullptr;
std::wstring StatusTextSet;

int StatusTextWidth(const std::wstring& text) {
  const HDC dc = GetDC(StatusBar);
  if (!dc) return -1;
  const HGDIOBJ font =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(StatusBar, WM_GETFONT, 0, 0)));
  SIZE size{};
  const BOOL measured =
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, font);
  ReleaseDC(StatusBar, dc);
  return measured ? static_cast<int>(size.cx) : -1;
}

}  // namespace

void SetStatusText(const std::wstring& text) {
  if (!StatusBar) return;
  if (StatusBar == StatusTextBar && text == StatusTextSet) return;
  // The status bar paints itself at once for a new text, and under Wine its themed background,
  // stretched over the whole bar, costs about 6 ms a time, as much as a capture's other work:
  // only the room of the old and the new text is painted (the rest of the bar stays as it was).
  // A bar that has something else due to be painted is painted whole, as before.
  const int width = StatusTextWidth(text);
  const bool narrow = width >= 0 && StatusTextShown >= 0 && IsWindowVisible(StatusBar) &&
                      !GetUpdateRect(StatusBar, nullptr, FALSE);
  if (!narrow) {
    SendMessageW(StatusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text.c_str()));
  } else {
    DefWindowProcW(StatusBar, WM_SETREDRAW, FALSE, 0);
    SendMessageW(StatusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text.c_str()));
    DefWindowProcW(StatusBar, WM_SETREDRAW, TRUE, 0);
    RECT room{};
    SendMessageW(StatusBar, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&room));
    // The text begins a few pixels into its part: a scroll bar's width covers that and its end.
    const int end =
        room.left + std::max(width, StatusTextShown) + 2 * GetSystemMetrics(SM_CXVSCROLL);
    room.right = std::min<LONG>(room.right, end);
    InvalidateRect(StatusBar, &room, FALSE);
    UpdateWindow(StatusBar);
  }
  StatusTextShown = width;
  StatusTextBar = StatusBar;
  StatusTextSet = text;
}

namespace {

// Draws the unchecked and the checked box, in this order, at the given size.
HIMAGELIST MakeCheckBoxImages(int size) {
  HIMAGELIST images = ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 2, 0);
  if (!images) return nullptr;
  const WindowDC screen(nullptr);
  const HDC dc = CreateCompatibleDC(screen.Get());
  const HBITMAP bitmap = CreateCompatibleBitmap(screen.Get(), 2 * size, size);
  const HGDIOBJ old = SelectObject(dc, bitmap);
  const COLORREF back = RGB(255, 0, 255);  // outside the box: masked out
  const HBRUSH brush = CreateSolidBrush(back);
  RECT all{0, 0, 2 * size, size};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  const int inset = size / 8;
  for (int i = 0; i < 2; ++i) {
    RECT box{i * size + inset, inset, (i + 1) * size - inset, size - inset};
    DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | (i ? DFCS_CHECKED : 0));
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  ImageList_AddMasked(images, bitmap, back);
  DeleteObject(bitmap);
  return images;
}

int StateImageSize(HWND list) {
  int cx = 0, cy = 0;
  const auto images =
      reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_STATE, 0));
  if (!images || !ImageList_GetIconSize(images, &cx, &cy)) return 0;
  return cy;
}

}  // namespace

void FitCheckBoxImages(HWND measuringList) {
  if (!ListView || !ChecksShown()) return;
  TEXTMETRICW tm{};
  {
    const WindowDC dc(ListView);
    const SelectedObject font(dc.Get(),
                              reinterpret_cast<HFONT>(SendMessageW(ListView, WM_GETFONT, 0, 0)));
    GetTextMetricsW(dc.Get(), &tm);
  }
  // The list's own boxes fit a font up to their own size; a larger font gets larger boxes.
  const int own = GetSystemMetrics(SM_CYMENUCHECK);
  const int want = tm.tmHeight > own ? static_cast<int>(tm.tmHeight) : 0;
  if (want && StateImageSize(ListView) != want) {
    if (HIMAGELIST images = MakeCheckBoxImages(want)) {
      const auto old = reinterpret_cast<HIMAGELIST>(
          SendMessageW(ListView, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(images)));
      if (old && old != images) ImageList_Destroy(old);
      InvalidateRect(ListView, nullptr, TRUE);
    }
  }
  // A list that measures like the history list gets boxes of the same size, of its own.
  if (measuringList && want && StateImageSize(measuringList) != want) {
    if (HIMAGELIST images = MakeCheckBoxImages(want)) {
      const auto old = reinterpret_cast<HIMAGELIST>(SendMessageW(
          measuringList, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(images)));
      if (old && old != images) ImageList_Destroy(old);
    }
  }
}

void ApplyListStyle() {
  if (!ListView) return;
  DWORD style = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER;
  if (Settings.ShowCheckBoxes == 1) style |= LVS_EX_CHECKBOXES;
  // Boxes that appear start unchecked, as the list sets every row's box when it shows them.
  if (Settings.ShowCheckBoxes == 1 && !ChecksShown()) Checks.UncheckAll();
  SendMessageW(ListView, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style);
  SendMessageW(ListView, LVM_SETCOLUMNWIDTH, 0, MainScale(50 + 30 * Settings.ShowCheckBoxes));
}

}  // namespace scrapkeep
