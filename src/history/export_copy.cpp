#include "history/export_copy.h"

#include "history/history_store.h"
#include "platform/text.h"
#include "view/history_list.h"

namespace scrapkeep {

std::string RecordContentOfRow(int row) {
  const int r = RecordNumberOfRow(row);
  if (r < 1 || r > RecordCount()) return {};
  return AnsiFromWide(RecordContent(History[static_cast<std::size_t>(r)]));
}

// Built with the record commands.
void CopyToClipboard() {}
void SAVEAS() {}

}  // namespace scrapkeep
