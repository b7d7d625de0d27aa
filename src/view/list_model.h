// The rows that the history list shows for a history, in display order, and the search that
// narrows them. Rows carry no data: a row is a record and one of its lines, found on demand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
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
//
// The listed records are kept oldest first whatever the order shown, and not at all while every
// record has one row (no search, no context rows): then row k is record k + 1, or N - k newest
// first. So a rebuild without context rows costs nothing per record, and a rebuild of the same
// history after appends only (same options, no search either time) only adds the new records.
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
  // Whether the last Build kept the rows of the one before and only added rows for records
  // appended since, in the same order and under the same options.
  bool OnlyAppended() const { return onlyAppended_; }
  // The rows a record takes under these options, when the model lists every record.
  static std::size_t RowsOf(const HistoryBuffer& history, const ListOptions& options, int record);

  // The number of records that have rows, and the newest of them (0 for none).
  std::size_t ListedCount() const { return listed_; }
  std::uint32_t NewestListed() const;
  // The records that have rows, in display order (made on the first call after a build).
  const std::vector<std::uint32_t>& Records() const;

 private:
  // The k-th listed record, oldest first.
  std::uint32_t Listed(std::size_t k) const {
    return everyRecord_ ? static_cast<std::uint32_t>(k + 1) : ascending_[k];
  }
  // With context rows: the rows of the listed records 0..k, oldest first.
  std::size_t EndOf(std::size_t k) const { return ends_[k]; }
  std::size_t StartOf(std::size_t k) const { return k ? ends_[k - 1] : 0; }
  void Add(const HistoryBuffer& history, std::uint32_t record);

  bool everyRecord_ = true;               // records 1..listed_, no vector
  std::vector<std::uint32_t> ascending_;  // otherwise the listed records, oldest first
  std::vector<std::size_t> ends_;         // with context rows, see EndOf
  std::size_t listed_ = 0;
  std::size_t rows_ = 0;
  bool descending_ = false;
  bool filtered_ = false;
  bool onlyAppended_ = false;
  bool built_ = false;
  std::uint64_t edits_ = 0;  // the history's Edits() at the last build
  int records_ = 0;          // and its record count
  ListOptions options_;
  mutable std::vector<std::uint32_t> displayOrder_;
  mutable bool displayOrderMade_ = false;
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

// A term whose characters may each stand in the bytes as any of a few byte sequences, such as
// the forms of a letter in either case in UTF-8: forms[k] holds those of the term's k-th
// character. No sequence of a character may begin or end another of the same character (true
// of the UTF-8 sequences of distinct characters). The records (1..N, ascending) that hold a
// sequence of each character, one right after the other, in the term's order; the scan looks
// with SSE2 for the two bytes of the term that the history holds least often together, and
// checks the term only where they stand. Nothing (no value) when the scan cannot serve the term:
// every character's bytes at any place can be more than four values, or its sequences differ
// in length and so do those of every other character. An empty term is in every record.
std::optional<std::vector<std::uint32_t>> FindRecordsOfForms(
    const HistoryBuffer& history, const std::vector<std::vector<std::string>>& forms);

// Readies what a search of the history uses: a history big enough to be scanned in parts has
// the scan's threads started, so that its first search does not wait for them.
void PrepareSearch(const HistoryBuffer& history);

// The same for any code page: a record is listed when `contains` accepts its bytes.
std::vector<std::uint32_t> FindRecordsWith(const HistoryBuffer& history,
                                           const std::function<bool(std::string_view)>& contains);

}  // namespace scrapkeep
