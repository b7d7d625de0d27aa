#include "view/history_list.h"

#include <algorithm>
#include <new>
#include <vector>

#include <windowsx.h>

#include "history/history_store.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/main_window.h"
#include "mainwindow/trace.h"
#include "platform/error_report.h"
#include "platform/error_text.h"
#include "platform/handles.h"
#include "platform/text.h"
#include "settings/numbers.h"
#include "settings/settings_file.h"
#include "view/search_dialog.h"

namespace scrapkeep {

bool SearchActive = false;

namespace {

// A cell is read with room for this many characters, the terminating NUL included.
constexpr std::size_t CellBufferSize = 65536;

// The row this program last selected itself (0 for none): where a selection made without the
// focus, as a command's, is found without asking every row.
int LastMarkedRow = 0;

// The rows the list shows, and their check marks, which the list does not keep for owner data.
RowModel ListRowsShown;
std::vector<bool> RowChecks;

struct CodePage {
  UINT maxCharSize = 1;
  ByteFold exact{};
  ByteFold folded{};
};

// The ANSI code page's width and what each byte stands for, read once.
const CodePage& AnsiCodePage() {
  static const CodePage page = [] {
    CodePage p;
    CPINFO info{};
    if (GetCPInfo(CP_ACP, &info)) p.maxCharSize = info.MaxCharSize;
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      wchar_t w = 0;
      if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, &c, 1, &w, 1) != 1) w = 0xFFFF;
      p.exact[static_cast<std::size_t>(b)] = w;
      CharLowerBuffW(&w, 1);
      p.folded[static_cast<std::size_t>(b)] = w;
    }
    return p;
  }();
  return page;
}

// The first characters of a text, up to maxChars, converting no more bytes than they take.
std::wstring WidenPrefix(std::string_view bytes, std::size_t maxChars) {
  const std::size_t most = maxChars * AnsiCodePage().maxCharSize;
  std::wstring text = WideFromAnsi(bytes.substr(0, std::max<std::size_t>(most, 1)));
  if (text.size() > maxChars) text.resize(maxChars);
  return text;
}

// Cut at the first NUL, as the list reads its texts.
std::wstring UpToNul(std::wstring text) {
  const std::size_t nul = text.find(L'\0');
  if (nul != std::wstring::npos) text.resize(nul);
  return text;
}

// The text of a cell (column counted from 0) of a row, at most maxChars long.
std::wstring CellOfRow(RowRef ref, int column, std::size_t maxChars) {
  if (ref.record < 1 || ref.record > RecordCount()) return {};
  const auto index = static_cast<std::size_t>(ref.record);
  const std::string_view record = History.Element(index);
  std::wstring text;
  switch (column) {
    case 0:
      if (ref.RecordRow()) text = NumberText(ref.record);
      break;
    case 1:
      // A record without any CR LF has no content line 1: its Content column stays empty.
      if (ref.line <= History.LineCount(index))
        text = WidenPrefix(RecordLine(record, ref.line), maxChars);
      break;
    case 2:
      if (ref.RecordRow()) text = NumberText(History.LineCount(index));
      break;
    case 3:
      if (ref.RecordRow()) text = StampOf(record, WideFromAnsi);
      break;
    default:
      break;
  }
  text = UpToNul(std::move(text));
  if (text.size() > maxChars) text.resize(maxChars);
  return text;
}

std::wstring CellOf(std::size_t row, int column, std::size_t maxChars) {
  if (row >= ListRowsShown.RowCount()) return {};
  return CellOfRow(ListRowsShown.At(row), column, maxChars);
}

bool ChecksShown() {
  return ListView &&
         (SendMessageW(ListView, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES) != 0;
}

bool CheckedAt(std::size_t index) {
  return index < RowChecks.size() && RowChecks[index];
}

void RedrawRow(std::size_t index) {
  if (ListView) SendMessageW(ListView, LVM_REDRAWITEMS, index, index);
}

void SetCheckAt(std::size_t index, bool checked) {
  if (index >= RowChecks.size()) return;
  RowChecks[index] = checked;
  RedrawRow(index);
}

void SetEveryCheck(bool checked) {
  RowChecks.assign(ListRowsShown.RowCount(), checked);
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
  const LRESULT result = DefSubclassProc(list, message, wParam, lParam);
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
    return DefSubclassProc(list, LVM_SETITEMSTATE, wParam, reinterpret_cast<LPARAM>(item));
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
    }
  }
  if (all && (rest.stateMask & LVIS_FOCUSED) && !(rest.state & LVIS_FOCUSED)) {
    const LRESULT focused =
        SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED);
    if (focused >= 0) ClearRowState(static_cast<int>(focused), LVIS_FOCUSED);
    rest.stateMask &= ~LVIS_FOCUSED;
    if (!rest.stateMask) return TRUE;
  }
  return DefSubclassProc(list, LVM_SETITEMSTATE, wParam, reinterpret_cast<LPARAM>(&rest));
}

// The list keeps selection and focus of owner-data rows itself; the check marks are kept here,
// so the messages and the clicks that set them are taken before the list sees them.
LRESULT CALLBACK HistoryListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR) {
  switch (message) {
    case LVM_SETITEMSTATE:
      return SetItemState(list, wParam, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_GETITEMSTATE: {
      LRESULT state = DefSubclassProc(list, message, wParam, lParam);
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
      RemoveWindowSubclass(list, HistoryListProc, 1);
      break;
    default:
      break;
  }
  return DefSubclassProc(list, message, wParam, lParam);
}

void FillDisplayInfo(NMLVDISPINFOW& info) {
  LVITEMW& item = info.item;
  const std::size_t row =
      item.iItem < 0 ? ListRowsShown.RowCount() : static_cast<std::size_t>(item.iItem);
  if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
    const auto room = static_cast<std::size_t>(item.cchTextMax);
    const std::wstring text = CellOf(row, item.iSubItem, room - 1);
    std::copy(text.begin(), text.end(), item.pszText);
    item.pszText[text.size()] = L'\0';
  }
  if ((item.mask & LVIF_STATE) && (item.stateMask & LVIS_STATEIMAGEMASK)) {
    item.state &= ~LVIS_STATEIMAGEMASK;
    item.state |= StateImageAt(row);
  }
}

// Typing in the list looks for the next row whose Item text begins with what was typed.
LRESULT FindRow(const NMLVFINDITEMW& find) {
  if (!(find.lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || !find.lvfi.psz) return -1;
  const std::wstring wanted = find.lvfi.psz;
  const std::size_t rows = ListRowsShown.RowCount();
  if (rows == 0 || wanted.empty()) return -1;
  const std::size_t start = find.iStart < 0 ? 0 : static_cast<std::size_t>(find.iStart) % rows;
  for (std::size_t k = 0; k < rows; ++k) {
    const std::size_t row = (start + k) % rows;
    if (!(find.lvfi.flags & LVFI_WRAP) && row < start) break;
    const std::wstring item = CellOf(row, 0, CellBufferSize - 1);
    if (item.size() < wanted.size()) continue;
    if (CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, item.c_str(),
                       static_cast<int>(wanted.size()), wanted.c_str(),
                       static_cast<int>(wanted.size())) == CSTR_EQUAL &&
        ((find.lvfi.flags & LVFI_PARTIAL) || item.size() == wanted.size()))
      return static_cast<LRESULT>(row);
  }
  return -1;
}

// The records a search lists: the term from the search box, matched against the whole record.
std::vector<std::uint32_t> SearchMatches() {
  std::string term = AnsiFromWide(SearchBoxText(SearchDialog));
  const bool exact = Settings.CaseSensitive != 0;
  if (!exact && !term.empty()) CharLowerBuffA(term.data(), static_cast<DWORD>(term.size()));
  const std::wstring wideTerm = WideFromAnsi(term);
  const CodePage& page = AnsiCodePage();
  if (page.maxCharSize == 1)
    return FindRecords(History, exact ? page.exact : page.folded, wideTerm);
  return FindRecordsWith(History, [&](std::string_view record) {
    if (wideTerm.empty()) return true;
    std::wstring text = WideFromAnsi(record);
    if (!exact && !text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text.find(wideTerm) != std::wstring::npos;
  });
}

// Nothing selected and nothing focused. The list keeps one selected row at most.
void ClearSelectionAndFocus() {
  if (const int row = SelectedRow()) ClearRowState(row - 1, LVIS_SELECTED);
  // A selection not found above is cleared as the list clears every row's.
  if (SendMessageW(ListView, LVM_GETSELECTEDCOUNT, 0, 0) > 0) ClearRowState(-1, LVIS_SELECTED);
  const int focused = static_cast<int>(
      SendMessageW(ListView, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
  if (focused >= 0) ClearRowState(focused, LVIS_FOCUSED);
}

// What the list showed after the last rebuild, to tell a rebuild that only added rows at the end.
struct ShownState {
  std::uint64_t edits = 0;
  bool filtered = true;
  ListOptions options;
  std::size_t rows = 0;
};
ShownState LastShown;

bool OnlyAddedAtTheEnd(bool anyChecked) {
  const ListOptions& now = ListRowsShown.Options();
  return !anyChecked && !now.recentOnTop && !LastShown.options.recentOnTop &&
         LastShown.edits == History.Edits() && !LastShown.filtered && !ListRowsShown.Filtered() &&
         LastShown.options.showContext == now.showContext &&
         LastShown.options.contextSize == now.contextSize &&
         LastShown.rows <= ListRowsShown.RowCount();
}

// Shows the row model's rows as a fresh fill would leave them: nothing selected or focused,
// every check box cleared, scrolled to the top. With newestNext the caller selects the newest
// row at once: the list then keeps its place, since scrolling to that row from the top or from
// here ends at the same place, and repaints only what changed when rows were only added.
void ShowRows(bool newestNext, bool anyChecked) {
  ClearSelectionAndFocus();
  const bool added = newestNext && OnlyAddedAtTheEnd(anyChecked);
  SendMessageW(ListView, LVM_SETITEMCOUNT, ListRowsShown.RowCount(),
               LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
  // The newest record's row lies at or below the last row shown whole: scrolled to from the
  // top or from here, it ends as the bottom row either way.
  bool keepPlace = false;
  if (newestNext && !Settings.RecentOnTop && !ListRowsShown.Records().empty()) {
    const long long target =
        ListRowsShown.RowOfRecord(static_cast<int>(ListRowsShown.Records().back()));
    const LRESULT top = SendMessageW(ListView, LVM_GETTOPINDEX, 0, 0);
    const LRESULT page = SendMessageW(ListView, LVM_GETCOUNTPERPAGE, 0, 0);
    keepPlace = target >= 0 && target >= top + page - 1;
  }
  // Back to the first row, as after deleting every row; the sideways position stays. An empty
  // list has nothing to scroll, so it starts at the top without the list scrolling its window
  // (and painting it) on the way.
  if (!keepPlace && SendMessageW(ListView, LVM_GETTOPINDEX, 0, 0) > 0) {
    SendMessageW(ListView, LVM_SETITEMCOUNT, 0, LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
    SendMessageW(ListView, LVM_SETITEMCOUNT, ListRowsShown.RowCount(),
                 LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
  }
  SendMessageW(ListView, LVM_SETSELECTIONMARK, 0, -1);
  // Drawn when the thread next paints: the command that follows usually scrolls to its row.
  // The list draws every pixel of its rows itself, so nothing is erased first.
  if (!(added && keepPlace)) InvalidateRect(ListView, nullptr, FALSE);
  LastShown = {History.Edits(), ListRowsShown.Filtered(), ListRowsShown.Options(),
               ListRowsShown.RowCount()};
}

void Rebuild(bool newestNext) {
  Trace("LOADLIST");
  WaitCursor wait;
  ListOptions options;
  options.recentOnTop = Settings.RecentOnTop != 0;
  options.showContext = Settings.ShowContext != 0;
  options.contextSize = Settings.ContextSize;
  const bool anyChecked = std::find(RowChecks.begin(), RowChecks.end(), true) != RowChecks.end();
  // Built in place: a capture's rebuild then reuses the memory of the last one.
  try {
    if (SearchActive) {
      const std::vector<std::uint32_t> matches = SearchMatches();
      ListRowsShown.Build(History, options, &matches);
    } else {
      ListRowsShown.Build(History, options);
    }
    RowChecks.assign(ListRowsShown.RowCount(), false);
  } catch (const std::bad_alloc&) {
    ListRowsShown.Clear();
    RowChecks.clear();
    ReportError(ErrOutOfMemory, "LoadList");
  }
  if (ListView) ShowRows(newestNext, anyChecked);

  // Each listed record passes its stamp through LastDateTime; the last word is record N's.
  const int n = RecordCount();
  SetText(Settings.LastDateTime,
          StampOf(History.Element(static_cast<std::size_t>(n)), WideFromAnsi));
  SetStatusText(StatusText(n, Settings.LastDateTime));
}

}  // namespace

std::wstring CellTextOfRecordRow(int record, int column) {
  return CellOfRow({record, 1}, column - 1, CellBufferSize - 1);
}

bool SingleByteCodePage() {
  return AnsiCodePage().maxCharSize == 1;
}

const ByteFold& AnsiCharacters() {
  return AnsiCodePage().exact;
}

namespace {

struct Pin {
  bool active = false;
  CommandTarget target;
  std::string text;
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
  if (ThePin.target.record >= 1 && ThePin.target.record <= RecordCount())
    ThePin.text = History.Element(static_cast<std::size_t>(ThePin.target.record));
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
         (t.record > RecordCount() ||
          History.Element(static_cast<std::size_t>(t.record)) != ThePin.text);
}

std::wstring TargetCellText(const CommandTarget& target, int column) {
  if (target.record == 0) return {};
  return CellOfRow({target.record, target.line}, column - 1, CellBufferSize - 1);
}

void PrepareHistoryList(HWND list) {
  SetWindowSubclass(list, HistoryListProc, 1, 0);
  // The check marks are asked for on every draw and read.
  SendMessageW(list, LVM_SETCALLBACKMASK, LVIS_STATEIMAGEMASK, 0);
}

const RowModel& ListedRows() {
  return ListRowsShown;
}

void LoadList() {
  Rebuild(false);
}

void LoadListAtNewest() {
  Rebuild(true);
  HighlightMostRecent();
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
    const int count = RowCount();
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

void ClearRowSelection(int row) {
  if (!ListView || row < 1) return;
  LVITEMW item{};
  item.stateMask = LVIS_SELECTED;
  item.state = 0;
  SendMessageW(ListView, LVM_SETITEMSTATE, row - 1, reinterpret_cast<LPARAM>(&item));
}

void SelectRow(int row) {
  if (!ListView || row < 1 || row > RowCount()) return;
  MarkRowSelected(row);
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
  RowChecks.clear();
  if (ListView) SendMessageW(ListView, LVM_DELETEALLITEMS, 0, 0);
}

void SetStatusText(const std::wstring& text) {
  if (StatusBar) SendMessageW(StatusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

bool OnHistoryListNotify(const NMHDR* header, LRESULT& result) {
  if (header->idFrom != IDC_ListView) return false;
  if (header->code == LVN_GETDISPINFOW) {
    FillDisplayInfo(*reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(header)));
    result = 0;
    return true;
  }
  if (header->code == LVN_ODFINDITEMW) {
    result = FindRow(*reinterpret_cast<const NMLVFINDITEMW*>(header));
    return true;
  }
  return false;
}

void ApplyListStyle() {
  if (!ListView) return;
  DWORD style = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER;
  if (Settings.ShowCheckBoxes == 1) style |= LVS_EX_CHECKBOXES;
  // Boxes that appear start unchecked, as the list sets every row's box when it shows them.
  if (Settings.ShowCheckBoxes == 1 && !ChecksShown()) RowChecks.assign(RowChecks.size(), false);
  SendMessageW(ListView, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style);
  SendMessageW(ListView, LVM_SETCOLUMNWIDTH, 0, 50 + 30 * Settings.ShowCheckBoxes);
}

}  // namespace scrapkeep
