// The history list view: filling it from History, and the services that map rows to records.
#pragma once

#include <string>
#include <vector>

#include "view/list_model.h"

namespace scrapkeep {

// Set only by the search, around its one rebuild: LoadList then lists only matching records.
extern bool SearchActive;

void LoadList();
// Rebuilds and selects again the record of the row selected before (none when none was).
void LoadListKeepingRecord();
void HighlightMostRecent();
void SelectRecordRowAtOrAbove(int row);
void SelectRecordRow(int number);
int RecordNumberOfRow(int row);
void SetAllChecks(int state);

// Rows are counted from 1. The selected row is the first selected one, or 0 for none.
int SelectedRow();
int RowCount();
std::wstring CellText(int row, int column);  // columns counted from 1
bool RowChecked(int row);
void SetRowChecked(int row, bool checked);
// Sets a row's selected state and scrolls it into view, without moving the focus.
void SelectRow(int row);
// Sets a row's selected state only.
void MarkRowSelected(int row);
void ClearRowSelection(int row);

void DeleteAllRows();
void SetStatusText(const std::wstring& text);

// The rows as the list shows them now, or an empty list when that is not known.
const std::vector<ListRow>& ListedRows();

// The extended list styles and the first column's width for the current check-box option.
void ApplyListStyle();

}  // namespace scrapkeep
