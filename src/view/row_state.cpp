/*
 * Keeps the count of checked rows in step with the marks: a single change moves it by one only
 * when the mark differs.
 */
#include "view/row_state.h"

namespace scrapkeep {

void RowChecks::Reset(std::size_t rows, bool checked) {
  marks_.assign(rows, checked);
  checked_ = checked ? rows : 0;
}

bool RowChecks::Set(std::size_t row, bool checked) {
  if (row >= marks_.size()) return false;
  if (marks_[row] != checked) {
    marks_[row] = checked;
    if (checked)
      ++checked_;
    else
      --checked_;
  }
  return true;
}

}  // namespace scrapkeep
