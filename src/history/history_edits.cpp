#include "history/history_edits.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "app/trace.h"
#include "history/history_store.h"
#include "history/record_edits.h"
#include "platform/error_report.h"
#include "platform/error_text.h"
#include "platform/text.h"
#include "platform/win.h"
#include "settings/settings_file.h"
#include "view/history_list.h"

namespace scrapkeep {

namespace {

// The record number of the row the command acts on, or 0 when no row is selected.
int SelectedRecord() {
  return TargetRow().record;
}

// A record chosen for deletion, with its text as it was when it was chosen.
struct DeleteTarget {
  int number;
  std::string text;
};

void AddTarget(std::vector<DeleteTarget>& targets, int number) {
  if (number >= 1 && number <= RecordCount())
    targets.push_back({number, std::string(History.Element(static_cast<std::size_t>(number)))});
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

// The confirmation runs a message loop: a capture may rebuild the list meanwhile, clearing the
// check marks and selecting the new record, and the ownerless box leaves the main window usable.
// The records are therefore chosen before it, and deleted only if they are still in place.
bool StillInPlace(const std::vector<DeleteTarget>& targets) {
  return std::all_of(targets.begin(), targets.end(), [](const DeleteTarget& t) {
    return t.number <= RecordCount() &&
           History.Element(static_cast<std::size_t>(t.number)) == t.text;
  });
}

bool ConfirmDelete() {
  return MessageBoxW(nullptr, L"Are you sure?", L"Delete History Item",
                     MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

}  // namespace

void WRAPNOW() {
  Trace("WRAPNOW");
  const int r = SelectedRecord();
  if (r < 1 || r > RecordCount()) return;
  try {
    const std::wstring record = RecordText(r);
    History.Replace(static_cast<std::size_t>(r),
                    AnsiFromWide(RewrapRecord(record, Settings.WrapLineLength)));
  } catch (const std::bad_alloc&) {
    ReportError(ErrOutOfMemory, "WRAPNOW");
  }
}

void MakeMostRecent() {
  Trace("MAKEMOSTRECENT");
  try {
    History.MoveToEnd(SelectedRecord());
  } catch (const std::bad_alloc&) {
    ReportError(ErrOutOfMemory, "MAKEMOSTRECENT");
  }
}

void DeleteItems() {
  Trace("DELETEITEMS");
  if (RecordCount() == 0) {
    MessageBeep(0);
    return;
  }
  const std::vector<DeleteTarget> targets = ChosenRecords();
  if (Settings.Ask && !ConfirmDelete()) return;
  if (targets.empty() || !StillInPlace(targets)) {
    MessageBeep(0);
    return;
  }
  std::vector<int> numbers;
  for (const DeleteTarget& t : targets) numbers.push_back(t.number);
  try {
    History.RemoveMany(numbers);
  } catch (const std::bad_alloc&) {
    ReportError(ErrOutOfMemory, "DELETEITEMS");
    return;
  }
  LoadList();
  // The selection stays where the user was working: on the record that now bears the (lowest)
  // deleted number, or on the new last record when nothing followed it.
  const int lowest = *std::min_element(numbers.begin(), numbers.end());
  SelectRecordRow(std::min(lowest, RecordCount()));
  SaveHistory();
}

}  // namespace scrapkeep
