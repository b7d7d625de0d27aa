// The state of the list's rows that the program keeps itself: an owner-data list keeps the
// selection and focus of its rows, but not their check marks.
// Pure logic: no platform calls.
#pragma once

#include <cstddef>
#include <vector>

namespace scrapkeep {

// The check marks of the rows shown, by row index from 0.
// Invariants: Size() is the number of rows the list shows (every rebuild resets it to the new
// count, all unchecked); CheckedCount() is the number of rows checked, so that whether any row is
// checked is known without visiting the rows. Rows outside 0..Size()-1 are never checked.
class RowChecks {
 public:
  void Reset(std::size_t rows, bool checked = false);
  // Unchecks every row, keeping the count of rows.
  void UncheckAll() { Reset(marks_.size()); }
  std::size_t Size() const { return marks_.size(); }
  bool Checked(std::size_t row) const { return row < marks_.size() && marks_[row]; }
  // Does nothing for a row outside the rows shown; returns whether the row exists.
  bool Set(std::size_t row, bool checked);
  std::size_t CheckedCount() const { return checked_; }
  bool Any() const { return checked_ > 0; }

 private:
  std::vector<bool> marks_;
  std::size_t checked_ = 0;
};

}  // namespace scrapkeep
