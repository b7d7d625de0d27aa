#include "commands/sample_data.h"

#include "app/box_placement.h"
#include "app/trace.h"
#include "commands/history_edits.h"
#include "history/history_store.h"
#include "history/sample_records.h"
#include "mainwindow/layout.h"
#include "platform/handles.h"
#include "settings/settings_file.h"
#include "view/history_list.h"
#include "view/list_model.h"

namespace scrapkeep {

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
