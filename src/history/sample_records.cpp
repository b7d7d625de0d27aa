#include "history/sample_records.h"

#include <new>
#include <utility>

#include "capture/clipboard_capture.h"
#include "capture/clipboard_text.h"
#include "history/history_store.h"
#include "platform/error_report.h"
#include "platform/error_text.h"

namespace scrapkeep {

bool BeginSampleHistory() {
  // The room for the samples is taken before the history is emptied: without it the history
  // stays as it was.
  HistoryBuffer samples;
  try {
    samples.BeginLoad(0, 0);
    samples.FinishLoad(0);
  } catch (const std::bad_alloc&) {
    ReportError(ErrOutOfMemory, "LoadSampleData");
    return false;
  }
  if (!ResetHistory()) return false;
  History = std::move(samples);
  return true;
}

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

}  // namespace scrapkeep
