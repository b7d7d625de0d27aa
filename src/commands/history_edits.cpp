#include "commands/history_edits.h"

#include <algorithm>
#include <vector>

#include "app/box_placement.h"
#include "app/trace.h"
#include "history/history_store.h"
#include "history/record_changes.h"
#include "platform/win.h"
#include "settings/settings_file.h"
#include "view/history_list.h"

namespace scrapkeep {

namespace {

// The record number of the row the command acts on, or 0 when no row is selected.
int SelectedRecord() {
  return TargetRow().record;
}

// Check-box mode: the records of the checked record rows (checked context rows do not count).
// Selection mode: the record of the selected row.
std::vector<DeleteTarget> ChosenRecords() {
  std::vector<DeleteTarget> targets;
  if (!Settings.ShowCheckBoxes) {
    AddTarget(targets, SelectedRecord());
    return targets;
  }
  const int rows = RowCount();
  for (int row = 1; row <= rows; ++row) {
    if (RowChecked(row) && IsRecordRow(row)) AddTarget(targets, RecordNumberOfRow(row));
  }
  return targets;
}

bool ConfirmDelete() {
  return MessageBoxW(nullptr, L"Are you sure?", L"Delete History Item",
                     MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

}  // namespace

void WRAPNOW() {
  Trace("WRAPNOW");
  WrapRecordNow(SelectedRecord());
}

void MakeMostRecent() {
  Trace("MAKEMOSTRECENT");
  MoveRecordToEnd(SelectedRecord());
}

void DeleteItems() {
  Trace("DELETEITEMS");
  if (RecordCount() == 0) {
    MessageBeep(0);
    return;
  }
  const std::vector<DeleteTarget> targets = ChosenRecords();
  // The confirmation runs a message loop: a capture may rebuild the list meanwhile, clearing the
  // check marks and selecting the new record, and the ownerless box leaves the main window
  // usable. The records are therefore chosen before it, and deleted only if they are still in
  // place.
  if (Settings.Ask && !ConfirmDelete()) return;
  if (targets.empty() || !StillInPlace(targets)) {
    MessageBeep(0);
    return;
  }
  std::vector<int> numbers;
  for (const DeleteTarget& t : targets) numbers.push_back(t.number);
  if (!RemoveRecords(numbers)) return;
  LoadList();
  // The selection stays where the user was working: on the record that now bears the (lowest)
  // deleted number, or on the new last record when nothing followed it.
  const int lowest = *std::min_element(numbers.begin(), numbers.end());
  SelectRecordRow(std::min(lowest, RecordCount()));
  SaveHistory();
}

void WrapItemNow() {
  WRAPNOW();
  LoadListKeepingRecord();
  SaveHistory();
}

void MakeMostRecentCommand() {
  MakeMostRecent();
  LoadList();
  HighlightMostRecent();
}

void ClearHistory() {
  if (RecordCount() == 0) return;
  if (Settings.Ask == 1 && !ConfirmBesideMainWindow(L"Clear History File")) return;
  ResetHistoryAndList();
}

void ReduceHistory() {
  // A negative count would cut below the preamble: such a value reduces nothing.
  if (Settings.MaxItems < 0 || RecordCount() <= Settings.MaxItems) return;
  if (Settings.Ask == 1 && !ConfirmBesideMainWindow(L"Reduce History")) return;
  const int row = SelectedRow();
  const int r = row ? RecordNumberOfRow(row) : 0;
  if (!ReduceRecords(Settings.MaxItems)) return;
  LoadList();
  if (row) SelectRecordRow(std::min(r, RecordCount()));
  SaveHistory();
}

bool ResetHistoryAndList() {
  if (!ResetHistory()) return false;
  ShowEmptiedHistory();
  return true;
}

void ShowEmptiedHistory() {
  DeleteAllRows();
  SetStatusText(L"Items: 0");
}

}  // namespace scrapkeep
