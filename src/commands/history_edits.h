// The commands that change the records of the history and then show it: the edits of chosen
// records, clearing and reducing.
#pragma once

namespace scrapkeep {

void WRAPNOW();
void MakeMostRecent();
void DeleteItems();

// The record commands as the menus give them: the edit, then the list (and the save).
void WrapItemNow();
void MakeMostRecentCommand();

void ClearHistory();
void ReduceHistory();

// Empties the history file and the history (ResetHistory), then the list and the status that
// show it; false, with nothing changed, when the file could not be emptied.
bool ResetHistoryAndList();
// The list and the status of a history just emptied.
void ShowEmptiedHistory();

}  // namespace scrapkeep
