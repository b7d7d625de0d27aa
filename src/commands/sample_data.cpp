#include "commands/sample_data.h"

#include "app/box_placement.h"
#include "app/trace.h"
#include "capture/clipboard_capture.h"
#include "capture/clipboard_text.h"
#include "commands/history_edits.h"
#include "history/history_store.h"
#include "history/sample_records.h"
#include "mainwindow/layout.h"
#include "platform/handles.h"
#include "settings/settings_file.h"
#include "view/history_list.h"
#include "view/list_model.h"

namespace scrapkeep {

namespace {

// Places each sample text on the clipboard and captures it. Returns whether a capture emptied
// the history first.
bool AppendSampleRecords() {
  static const wchar_t* const texts[] = {L"This is the first line", L"Now is the time for another",
                                         L"Are we there yet, daddy", L"Scoot along little doggie",
                                         L"It is hammer time"};
  bool emptied = false;
  const IgnoringClipboard ignoring;
  for (const wchar_t* text : texts) {
    EmptyClipboardNow("LoadSampleData");
    PlaceClipboardText(text, "LoadSampleData");
    if (AppendCapture()) emptied = true;
  }
  return emptied;
}

}  // namespace

void LoadSampleData() {
  Trace("LOADSAMPLEDATA");
  WaitCursor wait;
  if (!BeginSampleHistory()) return;
  ShowEmptiedHistory();
  if (AppendSampleRecords()) ShowEmptiedHistory();
  LoadList();
  HighlightMostRecent();
  SaveHistory();
  ResizeWindow();
  SetStatusText(StatusText(RecordCount(), Settings.LastDateTime));
}

void ConfirmLoadSampleData() {
  if (ConfirmBesideMainWindow(L"Load Fake Data")) LoadSampleData();
}

}  // namespace scrapkeep
