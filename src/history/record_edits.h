// Edits of the record list itself, kept free of the platform.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "history/history_format.h"

namespace scrapkeep {

// Removes record r (1..N); the later records move down one place. Other numbers do nothing.
void RemoveRecord(HistoryList& history, int r);

// Removes every record whose number is listed, all at once: the others keep their order and are
// numbered from 1 again. Numbers outside 1..N and repeats are ignored. Returns how many went.
int RemoveRecords(HistoryList& history, const std::vector<int>& numbers);

// Moves record r (1..N) to the end; records r + 1 to N move down one place. Other numbers do
// nothing.
void MoveRecordToEnd(HistoryList& history, int r);

// A record with its content's lines joined into one paragraph and wrapped to the width; the
// header line (stamp and rule line) is kept. A record without any CR LF has no content and is
// returned unchanged.
std::wstring RewrapRecord(std::wstring_view record, int width);

}  // namespace scrapkeep
