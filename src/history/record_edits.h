// Edits of the record list itself, kept free of the platform.
#pragma once

#include <vector>

#include "history/history_format.h"

namespace scrapkeep {

// Removes record r (1..N); the later records move down one place.
void RemoveRecord(HistoryList& history, int r);

}  // namespace scrapkeep
