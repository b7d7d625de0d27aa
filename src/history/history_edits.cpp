#include "history/history_edits.h"

namespace scrapkeep {

// Built with the record commands.
void WRAPNOW() {}
void MakeMostRecent() {}
void DeleteSelectedRecord() {}
void DeleteItems() {}

}  // namespace scrapkeep
