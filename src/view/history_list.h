// The history list view: an owner-data list whose rows come from the row model over History,
// with texts supplied on demand, and the services that map rows to records. The rebuild and the
// selection services are in history_list.cpp, the row texts, type-ahead and the search in
// list_texts.cpp, the subclass that keeps the check marks and answers the state messages in
// list_subclass.cpp; list_rows.h holds what they share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win.h"
#include "view/list_model.h"

namespace scrapkeep {

// Set only by the search, around its one rebuild: LoadList then lists only matching records.
extern bool SearchActive;

// Makes a freshly created list view the history list: rows on demand, check marks kept here.
void PrepareHistoryList(HWND list);

void LoadList();
// LoadList, then HighlightMostRecent, as a capture ends.
void LoadListAtNewest();
// Rebuilds and selects again the record of the row selected before (none when none was).
void LoadListKeepingRecord();
void HighlightMostRecent();
void SelectRecordRowAtOrAbove(int row);
void SelectRecordRow(int number);
int RecordNumberOfRow(int row);
void SetAllChecks(int state);

// The row a command acts on: its record (0 for none) and content line.
struct CommandTarget {
  int record = 0;
  std::uint32_t line = 0;
};

// While one lives, commands act on the row that was selected when it was made: a menu runs a
// message loop, and a capture meanwhile rebuilds the list and selects the new record.
class PinnedSelection {
 public:
  PinnedSelection();
  ~PinnedSelection();
  PinnedSelection(const PinnedSelection&) = delete;
  PinnedSelection& operator=(const PinnedSelection&) = delete;
};

// The pinned row while a PinnedSelection lives, else the selected row.
CommandTarget TargetRow();
// Whether the pinned row's record has changed or gone since it was pinned.
bool PinnedRecordGone();
// A cell of the target's row as the list shows it (columns counted from 1).
std::wstring TargetCellText(const CommandTarget& target, int column);

// Rows are counted from 1. The selected row is the first selected one, or 0 for none.
int SelectedRow();
int RowCount();
// Whether the row is a record row (it shows its record's number), not a context row.
bool IsRecordRow(int row);
std::wstring CellText(int row, int column);  // columns counted from 1
bool RowChecked(int row);
void SetRowChecked(int row, bool checked);
// Sets a row's selected state, gives it the focus and scrolls it into view: the arrow keys then
// go on from the selected row.
void SelectRow(int row);
// Sets a row's selected state only.
void MarkRowSelected(int row);
// Sets a row's selected state and gives it the focus, without scrolling.
void MarkRowSelectedAndFocused(int row);
void ClearRowSelection(int row);

void DeleteAllRows();
void SetStatusText(const std::wstring& text);

// The records (ascending) that a search for the term lists, folded as the search folds it:
// without case unless `exact`, in the code page of the history.
std::vector<std::uint32_t> RecordsHolding(const std::wstring& term, bool exact);

// A cell of the record row of a record, as the list shows it (columns counted from 1).
std::wstring CellTextOfRecordRow(int record, int column);

// The ANSI code page: whether each byte is one character, and which character each byte is.
bool SingleByteCodePage();
const ByteFold& AnsiCharacters();
// Whether every byte that AnsiCharacters gives a character below 256 is that character wherever
// it stands: in a code page of one byte a character, and in UTF-8 (its ASCII bytes).
bool AsciiBytesAreCharacters();

// The rows as the list shows them now.
const RowModel& ListedRows();

// The list's notifications: LVN_GETDISPINFOW and LVN_ODFINDITEMW. Returns whether it was one,
// with the dialog procedure's result in result.
bool OnHistoryListNotify(const NMHDR* header, LRESULT& result);

// The extended list styles and the first column's width for the current check-box option.
void ApplyListStyle();
// While the list shows check boxes: boxes as tall as the list font's characters where the
// list's own are smaller, so they fit the rows of a large font; a list that measures like it is
// given boxes of the same size.
void FitCheckBoxImages(HWND measuringList);

}  // namespace scrapkeep
