// The changes that the edit and maintenance commands make to records already in the history.
// Each reports a change that finds no memory and leaves the history as it was.
#pragma once

#include <string>
#include <vector>

namespace scrapkeep {

// Record r re-wrapped at WrapLineLength; a number that names no record changes nothing.
void WrapRecordNow(int r);
// Record r made the newest.
void MoveRecordToEnd(int r);

// A record chosen for deletion, with its text as it was when it was chosen.
struct DeleteTarget {
  int number;
  std::string text;
};
// Adds the record to the targets when the number names one.
void AddTarget(std::vector<DeleteTarget>& targets, int number);
// Whether every target is still the record it was when it was chosen.
bool StillInPlace(const std::vector<DeleteTarget>& targets);
// Removes the records; false when there was no room for the change.
bool RemoveRecords(const std::vector<int>& numbers);

// Cuts the history to its first `count` records; false when there was no room for the change.
bool ReduceRecords(int count);

}  // namespace scrapkeep
