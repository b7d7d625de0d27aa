#include "history/record_edits.h"

namespace scrapkeep {

void RemoveRecord(HistoryList& history, int r) {
  if (r < 1 || static_cast<std::size_t>(r) >= history.size()) return;
  history.erase(history.begin() + r);
}

}  // namespace scrapkeep
