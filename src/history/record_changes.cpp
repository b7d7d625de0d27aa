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

namespace {

// Makes a change of the history; one that finds no memory is reported, and the history stays as
// it was.
template <typename Change>
bool Changed(const char* procedure, Change change) {
  try {
    change();
  } catch (const std::bad_alloc&) {
    ReportError(ErrOutOfMemory, procedure);
    return false;
  }
  return true;
}

}  // namespace

void WrapRecordNow(int r) {
  if (r < 1 || r > RecordCount()) return;
  Changed("WRAPNOW", [r] {
    const std::wstring record = RecordText(r);
    History.Replace(static_cast<std::size_t>(r),
                    AnsiFromWide(RewrapRecord(record, Settings.WrapLineLength)));
  });
}

void MoveRecordToEnd(int r) {
  Changed("MAKEMOSTRECENT", [r] { History.MoveToEnd(r); });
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
  return Changed("DELETEITEMS", [&numbers] { History.RemoveMany(numbers); });
}

bool ReduceRecords(int count) {
  // A block that a save in progress still reads is copied first, which may find no room.
  return Changed("DLGPROC", [count] { History.Truncate(count); });
}

}  // namespace scrapkeep
