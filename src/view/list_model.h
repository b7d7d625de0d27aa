// The rows that the history list shows for a history, in display order, and the search that
// narrows them. Rows carry no data: a row is a record and one of its lines, found on demand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_buffer.h"

namespace scrapkeep {

struct ListOptions {
  bool recentOnTop = false;
  bool showContext = false;
  int contextSize = 0;
};

// A row: the record it belongs to and its content line (1 on the record row).
struct RowRef {
  int record = 0;
  std::uint32_t line = 0;
  bool RecordRow() const { return line == 1; }
};

// The rows of every listed record: a record row followed by its context rows, oldest record first
// or, with recentOnTop, newest first.
class RowModel {
 public:
  // `matches` holds the records a search accepted, in ascending order; null lists every record.
  void Build(const HistoryBuffer& history, const ListOptions& options,
             const std::vector<std::uint32_t>* matches = nullptr);
  void Clear();

  std::size_t RowCount() const { return rows_; }
  // Row index counted from 0, below RowCount().
  RowRef At(std::size_t row) const;
  // The index of the record's record row, or -1 when the record is not listed.
  long long RowOfRecord(int number) const;
  const ListOptions& Options() const { return options_; }
  // Whether a search chose the records.
  bool Filtered() const { return filtered_; }
  // The rows a record takes under these options, when the model lists every record.
  static std::size_t RowsOf(const HistoryBuffer& history, const ListOptions& options, int record);

  // The records that have rows, in display order.
  const std::vector<std::uint32_t>& Records() const { return records_; }

 private:
  std::vector<std::uint32_t> records_;
  std::vector<std::uint32_t> firstRow_;  // with context rows: the first row of each record
  std::size_t rows_ = 0;
  bool descending_ = false;
  bool filtered_ = false;
  ListOptions options_;
};

// The texts of a row's four cells; `widen` turns the history's bytes into the list's text.
struct ListRow {
  std::wstring item;     // " 12" on a record row, empty on a context row
  std::wstring content;  // content line j of the record
  std::wstring lines;    // " 3" on a record row
  std::wstring stamp;    // the first 20 characters on a record row
};
using Widen = std::function<std::wstring(std::string_view)>;
ListRow RowTexts(const HistoryBuffer& history, RowRef row, const Widen& widen);

// The first 20 characters of a text in the history's bytes.
std::wstring StampOf(std::string_view record, const Widen& widen);

// The status bar's text: "Items: ", the count with its blank, three blanks, the stamp.
std::wstring StatusText(int recordCount, const std::wstring& lastDateTime);

// For a code page of one byte a character: fold[b] is the character that byte b stands for, as
// the comparison sees it (itself for an exact search, its lower case otherwise).
using ByteFold = std::array<wchar_t, 256>;

// The records (1..N, ascending) whose text, stamp and rule line included, contains the term when
// each byte is read through the fold. An empty term is in every record.
std::vector<std::uint32_t> FindRecords(const HistoryBuffer& history, const ByteFold& fold,
                                       std::wstring_view term);

// The same for any code page: a record is listed when `contains` accepts its bytes.
std::vector<std::uint32_t> FindRecordsWith(const HistoryBuffer& history,
                                           const std::function<bool(std::string_view)>& contains);

}  // namespace scrapkeep
