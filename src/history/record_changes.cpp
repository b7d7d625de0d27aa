#include "history/record_changes.h"

#include <algorithm>
#include <new>

#include "history/history_store.h"
#include "history/record_edits.h"
#include "platform/error_report.h"
#include "platform/error_text.h"
#include "platform/text.h"
#include "settings/settings_file.h"

namespace scrapkeep {

void WrapRecordNow(int r) {
  if (r < 1 || r > RecordCount()) return;
  try {
    const std::wstring record = RecordText(r);
    History.Replace(static_cast<std::size_t>(r),
                    AnsiFromWide(RewrapRecord(record, Settings.WrapLineLength)));
  } catch (const std::bad_alloc&) {
    ReportError(ErrOutOfMemory, "WRAPNOW");
  }
}

void MoveRecordToEnd(int r) {
  try {
    History.MoveToEnd(r);
  } catch (const std::bad_alloc&) {
    ReportError(ErrOutOfMemory, "MAKEMOSTRECENT");
  }
}

void AddTarget(std::vector<DeleteTarget>& targets, int number) {
  if (number >= 1 && number <= RecordCount())
    targets.push_back({number, std::string(History.Element(static_cast<std::size_t>(number)))});
}

bool StillInPlace(const std::vector<DeleteTarget>& targets) {
  return std::all_of(targets.begin(), targets.end(), [](const DeleteTarget& t) {
    return t.number <= RecordCount() &&
           History.Element(static_cast<std::size_t>(t.number)) == t.text;
  });
}

bool RemoveRecords(const std::vector<int>& numbers) {
  try {
    History.RemoveMany(numbers);
  } catch (const std::bad_alloc&) {
    ReportError(ErrOutOfMemory, "DELETEITEMS");
    return false;
  }
  return true;
}

bool ReduceRecords(int count) {
  try {
    // A block that a save in progress still reads is copied first, which may find no room.
    History.Truncate(count);
  } catch (const std::bad_alloc&) {
    ReportError(ErrOutOfMemory, "DLGPROC");
    return false;
  }
  return true;
}

}  // namespace scrapkeep
