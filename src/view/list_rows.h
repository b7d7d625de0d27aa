// What the parts of the history list share: the rows it shows, the state the program keeps for
// them, and the texts of their cells. Only the files of the list include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win.h"
#include "view/list_model.h"
#include "view/row_state.h"

namespace scrapkeep {

// A cell is read with room for this many characters, the terminating NUL included.
constexpr std::size_t CellBufferSize = 65536;

// The rows the list shows: set by the rebuild alone (LoadList) and emptied with the list's rows.
// The list's item count is always ListRowsShown.RowCount().
extern RowModel ListRowsShown;
// Their check marks, which the list does not keep for owner data: reset with every rebuild, so
// Checks.Size() == ListRowsShown.RowCount() holds whenever the list is shown.
extern RowChecks Checks;
// The row last selected by LVM_SETITEMSTATE, the program's own or another program's (1-based, 0
// for none): a hint where the one selected row may be, never trusted without asking the list
// whether that row is selected.
extern int LastMarkedRow;

// The text of a cell (column counted from 0) of a row, at most maxChars long.
std::wstring CellOfRow(RowRef ref, int column, std::size_t maxChars);
std::wstring CellOf(std::size_t row, int column, std::size_t maxChars);

// The records a search lists: the term from the search box, matched against the whole record.
std::vector<std::uint32_t> SearchMatches();

// The check marks as the list shows them.
bool ChecksShown();
bool CheckedAt(std::size_t index);
void SetCheckAt(std::size_t index, bool checked);
void SetEveryCheck(bool checked);
// A row's state image as the list would report it: 2 checked, 1 unchecked, 0 without boxes.
UINT StateImageAt(std::size_t index);

// Clears state bits of a row (index from 0; -1 for every row) through the list's message.
void ClearRowState(int index, UINT stateMask);

}  // namespace scrapkeep
