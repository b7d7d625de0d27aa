#include "history/sample_data.h"

#include <new>
#include <utility>

#include "app/trace.h"
#include "capture/clipboard_capture.h"
#include "capture/clipboard_text.h"
#include "history/history_store.h"
#include "mainwindow/layout.h"
#include "platform/error_report.h"
#include "platform/error_text.h"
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
  // The room for the samples is taken before the history is emptied: without it the history
  // stays as it was.
  HistoryBuffer samples;
  try {
    samples.BeginLoad(0, 0);
    samples.FinishLoad(0);
  } catch (const std::bad_alloc&) {
    ReportError(ErrOutOfMemory, "LoadSampleData");
    return;
  }
  // Sample records never join the records of a history that could not be emptied.
  if (!ResetHistory()) return;
  History = std::move(samples);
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
