#include "view/history_list.h"

#include <algorithm>
#include <vector>

#include "history/history_store.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/main_window.h"
#include "mainwindow/trace.h"
#include "platform/handles.h"
#include "platform/text.h"
#include "platform/win.h"
#include "settings/settings_file.h"
#include "view/list_model.h"
#include "view/search_dialog.h"

namespace scrapkeep {

bool SearchActive = false;

namespace {

constexpr int CellBufferSize = 65536;

void SetCell(int index, int subItem, const std::wstring& text) {
  LVITEMW item{};
  item.iSubItem = subItem;
  item.pszText = const_cast<wchar_t*>(text.c_str());
  SendMessageW(ListView, LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
}

// The filter of a search: the term from the search box, matched against the whole record.
std::function<bool(const std::wstring&)> SearchFilter() {
  std::wstring boxText;
  if (HWND box = SearchDialog ? GetDlgItem(SearchDialog, IDC_SearchText) : nullptr) {
    const int n = GetWindowTextLengthW(box);
    boxText.resize(static_cast<std::size_t>(n) + 1);
    GetWindowTextW(box, boxText.data(), n + 1);
    boxText.resize(static_cast<std::size_t>(n));
  }
  std::string term = AnsiFromWide(boxText);
  const bool exact = Settings.CaseSensitive != 0;
  if (!exact && !term.empty()) CharLowerBuffA(term.data(), static_cast<DWORD>(term.size()));
  const std::wstring wideTerm = WideFromAnsi(term);
  return [wideTerm, exact](const std::wstring& record) {
    if (exact) return ContainsTerm(record, wideTerm);
    std::wstring lower = record;
    if (!lower.empty()) CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
    return ContainsTerm(lower, wideTerm);
  };
}

}  // namespace

namespace {

// The rows as LoadList last wrote them into the list view (ShownIn); empty when not known.
std::vector<ListRow> ShownRows;
HWND ShownIn = nullptr;

void InsertRow(int index, const ListRow& row) {
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = index;
  item.pszText = const_cast<wchar_t*>(row.item.c_str());
  const int at =
      static_cast<int>(SendMessageW(ListView, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  SetCell(at, 1, row.content);
  if (row.recordRow) {
    SetCell(at, 2, row.lines);
    SetCell(at, 3, row.stamp);
  }
}

void UpdateRow(int index, const ListRow& now, const ListRow& before) {
  if (now.item != before.item) SetCell(index, 0, now.item);
  if (now.content != before.content) SetCell(index, 1, now.content);
  if (now.lines != before.lines) SetCell(index, 2, now.lines);
  if (now.stamp != before.stamp) SetCell(index, 3, now.stamp);
}

// Leaves the list as a fresh fill would: nothing selected or focused, every check box cleared,
// scrolled to the top.
void ResetRowStates() {
  for (UINT flag : {LVNI_SELECTED, LVNI_FOCUSED}) {
    for (;;) {
      const int index =
          static_cast<int>(SendMessageW(ListView, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), flag));
      if (index < 0) break;
      LVITEMW item{};
      item.stateMask = flag == LVNI_SELECTED ? LVIS_SELECTED : LVIS_FOCUSED;
      SendMessageW(ListView, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&item));
    }
  }
  if (SendMessageW(ListView, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES) {
    LVITEMW item{};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(1);
    SendMessageW(ListView, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(&item));
  }
  SendMessageW(ListView, LVM_SETSELECTIONMARK, 0, -1);
  // Back to the first row, as after deleting every row; the sideways position stays.
  const int top = static_cast<int>(SendMessageW(ListView, LVM_GETTOPINDEX, 0, 0));
  if (top > 0) {
    RECT first{};
    first.left = LVIR_BOUNDS;
    SendMessageW(ListView, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    SendMessageW(ListView, LVM_SCROLL, 0, -top * (first.bottom - first.top));
  }
}

// Writes the rows into the list view. Rows that are already shown are rewritten only where a
// cell differs, so a capture into a long history touches a few rows instead of all of them; the
// result is what deleting every row and inserting them all again would show.
void ShowRows(const std::vector<ListRow>& rows) {
  const int shown = RowCount();
  if (rows.empty() || ShownIn != ListView || static_cast<std::size_t>(shown) != ShownRows.size())
    DeleteAllRows();
  const int kept = static_cast<int>(std::min(ShownRows.size(), rows.size()));
  for (int i = static_cast<int>(ShownRows.size()) - 1; i >= kept; --i)
    SendMessageW(ListView, LVM_DELETEITEM, i, 0);
  ResetRowStates();
  for (int i = 0; i < kept; ++i)
    UpdateRow(i, rows[static_cast<std::size_t>(i)], ShownRows[static_cast<std::size_t>(i)]);
  SendMessageW(ListView, LVM_SETITEMCOUNT, rows.size(), LVSICF_NOINVALIDATEALL);
  for (std::size_t i = static_cast<std::size_t>(kept); i < rows.size(); ++i)
    InsertRow(static_cast<int>(i), rows[i]);
  ShownRows = rows;
  ShownIn = ListView;
}

}  // namespace

const std::vector<ListRow>& ListedRows() {
  static const std::vector<ListRow> none;
  return ShownIn == ListView && ShownRows.size() == static_cast<std::size_t>(RowCount()) ? ShownRows
                                                                                         : none;
}

void LoadList() {
  Trace("LOADLIST");
  WaitCursor wait;
  ListOptions options;
  options.recentOnTop = Settings.RecentOnTop != 0;
  options.showContext = Settings.ShowContext != 0;
  options.contextSize = Settings.ContextSize;
  const std::vector<ListRow> rows =
      BuildListRows(History, options, SearchActive ? SearchFilter() : nullptr);

  if (ListView) {
    // No drawing while the rows change.
    SendMessageW(ListView, WM_SETREDRAW, FALSE, 0);
    ShowRows(rows);
    SendMessageW(ListView, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(ListView, nullptr, TRUE);
  }

  // Each listed record passes its stamp through LastDateTime; the last word is record N's.
  const int n = RecordCount();
  SetText(Settings.LastDateTime, RecordStamp(History[static_cast<std::size_t>(n)]));
  SetStatusText(StatusText(n, Settings.LastDateTime));
}

void LoadListKeepingRecord() {
  const int r = RecordNumberOfRow(SelectedRow());
  LoadList();
  SelectRecordRow(r);
}

int RowCount() {
  return ListView ? static_cast<int>(SendMessageW(ListView, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

int SelectedRow() {
  if (!ListView) return 0;
  const int index = static_cast<int>(
      SendMessageW(ListView, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  return index < 0 ? 0 : index + 1;
}

std::wstring CellText(int row, int column) {
  if (!ListView || row < 1 || row > RowCount()) return {};
  std::vector<wchar_t> buf(CellBufferSize);
  LVITEMW item{};
  item.iSubItem = column - 1;
  item.pszText = buf.data();
  item.cchTextMax = CellBufferSize;
  const int n = static_cast<int>(
      SendMessageW(ListView, LVM_GETITEMTEXTW, row - 1, reinterpret_cast<LPARAM>(&item)));
  return std::wstring(buf.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

bool RowChecked(int row) {
  if (!ListView) return false;
  const UINT state =
      static_cast<UINT>(SendMessageW(ListView, LVM_GETITEMSTATE, row - 1, LVIS_STATEIMAGEMASK));
  return (state >> 12) == 2;
}

void SetRowChecked(int row, bool checked) {
  if (!ListView) return;
  LVITEMW item{};
  item.stateMask = LVIS_STATEIMAGEMASK;
  item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
  SendMessageW(ListView, LVM_SETITEMSTATE, row - 1, reinterpret_cast<LPARAM>(&item));
}

void MarkRowSelected(int row) {
  if (!ListView || row < 1 || row > RowCount()) return;
  LVITEMW item{};
  item.stateMask = LVIS_SELECTED;
  item.state = LVIS_SELECTED;
  SendMessageW(ListView, LVM_SETITEMSTATE, row - 1, reinterpret_cast<LPARAM>(&item));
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
  for (int r = row; r >= 1; --r) {
    if (!CellText(r, 1).empty()) {
      SelectRow(r);
      return;
    }
  }
}

void SelectRecordRow(int number) {
  Trace("SELECTRECORDROW");
  if (number < 1) return;
  const int rows = RowCount();
  for (int r = 1; r <= rows; ++r) {
    const std::wstring item = CellText(r, 1);
    if (!item.empty() && _wtoi(item.c_str()) == number) {
      SelectRow(r);
      return;
    }
  }
}

int RecordNumberOfRow(int row) {
  Trace("RECORDNUMBEROFROW");
  for (int r = row; r >= 1; --r) {
    const std::wstring item = CellText(r, 1);
    if (!item.empty()) return _wtoi(item.c_str());
  }
  return 0;
}

void SetAllChecks(int state) {
  Trace("SETALLCHECKS");
  const int rows = RowCount();
  for (int r = 1; r <= rows; ++r) SetRowChecked(r, state != 0);
}

void DeleteAllRows() {
  ShownRows.clear();
  if (ListView) SendMessageW(ListView, LVM_DELETEALLITEMS, 0, 0);
}

void SetStatusText(const std::wstring& text) {
  if (StatusBar) SendMessageW(StatusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void ApplyListStyle() {
  if (!ListView) return;
  DWORD style = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER;
  if (Settings.ShowCheckBoxes == 1) style |= LVS_EX_CHECKBOXES;
  SendMessageW(ListView, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style);
  SendMessageW(ListView, LVM_SETCOLUMNWIDTH, 0, 50 + 30 * Settings.ShowCheckBoxes);
}

}  // namespace scrapkeep
