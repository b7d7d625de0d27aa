#include "history/sample_records.h"

#include <new>
#include <utility>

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

}  // namespace scrapkeep
