#include "commands/captures.h"

#include "commands/history_edits.h"
#include "history/history_store.h"
#include "mainwindow/layout.h"
#include "view/history_list.h"

namespace scrapkeep {

void ShowCaptures(const Captures& captures) {
  if (captures.emptied) ShowEmptiedHistory();
  if (!captures.changed) return;
  LoadListAtNewest();
  ResizeWindow();
}

void CaptureClipboardNow() {
  if (AppendCapture()) ShowEmptiedHistory();
  LoadListAtNewest();
  SaveHistory();
  ResizeWindow();
}

}  // namespace scrapkeep
