// Commands that change records already in the history.
#pragma once

namespace scrapkeep {

void WRAPNOW();
void MakeMostRecent();
void DeleteSelectedRecord();
void DeleteItems();

}  // namespace scrapkeep
