#include "history/sample_data.h"

#include "capture/clipboard_capture.h"
#include "capture/clipboard_text.h"
#include "history/history_store.h"
#include "mainwindow/layout.h"
#include "mainwindow/trace.h"
#include "platform/handles.h"
#include "settings/settings_file.h"
#include "view/history_list.h"
#include "view/list_model.h"

namespace scrapkeep {

void LoadSampleData() {
  Trace("LOADSAMPLEDATA");
  static const wchar_t* const texts[] = {L"This is the first line", L"Now is the time for another",
                                         L"Are we there yet, daddy", L"Scoot along little doggie",
                                         L"It is hammer time"};
  WaitCursor wait;
  // Sample records never join the records of a history that could not be emptied.
  if (!ResetHistory()) return;
  {
    const IgnoringClipboard ignoring;
    for (const wchar_t* text : texts) {
      EmptyClipboardNow("LoadSampleData");
      PlaceClipboardText(text, "LoadSampleData");
      AppendCapture();
    }
  }
  LoadList();
  HighlightMostRecent();
  SaveHistory();
  ResizeWindow();
  SetStatusText(StatusText(RecordCount(), Settings.LastDateTime));
}

}  // namespace scrapkeep
