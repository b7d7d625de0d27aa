// Commands that change records already in the history.
#pragma once

namespace scrapkeep {

void WRAPNOW();
void MakeMostRecent();
void DeleteItems();

}  // namespace scrapkeep
