#include "history/history_edits.h"

#include <algorithm>
#include <vector>

#include "history/history_store.h"
#include "history/record_edits.h"
#include "platform/text.h"
#include "platform/win.h"
#include "settings/settings_file.h"
#include "view/history_list.h"

namespace scrapkeep {

namespace {

// The record number of the selected row, or 0 when no row is selected.
int SelectedRecord() {
  const int row = SelectedRow();
  return row == 0 ? 0 : RecordNumberOfRow(row);
}

// The numbers shown by the checked record rows; checked context rows do not count.
std::vector<int> CheckedRecords() {
  std::vector<int> numbers;
  const int rows = RowCount();
  for (int row = 1; row <= rows; ++row) {
    if (!RowChecked(row)) continue;
    const std::wstring item = CellText(row, 1);
    if (!item.empty()) numbers.push_back(_wtoi(item.c_str()));
  }
  return numbers;
}

bool ConfirmDelete() {
  return MessageBoxW(nullptr, L"Are you sure?", L"Delete History Item",
                     MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

void DeleteCheckedRecords() {
  const std::vector<int> marked = CheckedRecords();
  const int before = RecordCount();
  int lowest = before + 1;
  for (int r : marked)
    if (r >= 1 && r < lowest) lowest = r;
  if (RemoveRecords(History, marked) == 0) {
    MessageBeep(0);
    return;
  }
  LoadList();
  // The selection stays where the user was working: on the record that now bears the lowest
  // deleted number, or on the new last record when nothing followed it.
  SelectRecordRow(std::min(lowest, RecordCount()));
  SaveHistory();
}

void DeleteSelectedRow() {
  const int row = SelectedRow();
  if (row == 0) {
    MessageBeep(0);
    return;
  }
  const int r = RecordNumberOfRow(row);
  DeleteSelectedRecord();
  LoadList();
  SelectRecordRow(std::min(r, RecordCount()));
  SaveHistory();
}

}  // namespace

void WRAPNOW() {
  const int r = SelectedRecord();
  if (r < 1 || r > RecordCount()) return;
  std::wstring& record = History[static_cast<std::size_t>(r)];
  record = RewrapRecord(ThroughAnsi(record), Settings.WrapLineLength);
}

void MakeMostRecent() {
  MoveRecordToEnd(History, SelectedRecord());
}

void DeleteSelectedRecord() {
  RemoveRecord(History, SelectedRecord());
}

void DeleteItems() {
  if (RecordCount() == 0) {
    MessageBeep(0);
    return;
  }
  if (Settings.Ask && !ConfirmDelete()) return;
  if (Settings.ShowCheckBoxes)
    DeleteCheckedRecords();
  else
    DeleteSelectedRow();
}

}  // namespace scrapkeep
