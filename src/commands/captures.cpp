#include "commands/captures.h"

#include "commands/history_edits.h"
#include "history/history_store.h"
#include "mainwindow/layout.h"
#include "mainwindow/utf8_offer.h"
#include "view/history_list.h"

namespace scrapkeep {

void ShowCaptures(const Captures& captures) {
  if (captures.emptied) ShowEmptiedHistory();
  if (!captures.changed) return;
  LoadListAtNewest();
  ResizeWindow();
  OfferUtf8AfterLoss();
}

void CaptureClipboardNow() {
  if (AppendCapture()) ShowEmptiedHistory();
  LoadListAtNewest();
  SaveHistory();
  ResizeWindow();
  OfferUtf8AfterLoss();
}

}  // namespace scrapkeep
