#include "view/list_model.h"

#include <algorithm>

#include "history/byte_scan.h"
#include "history/history_format.h"
#include "history/scan_parts.h"
#include "settings/numbers.h"

namespace scrapkeep {

void RowModel::Clear() {
  everyRecord_ = true;
  ascending_.clear();
  ends_.clear();
  listed_ = 0;
  rows_ = 0;
  filtered_ = false;
  onlyAppended_ = false;
  built_ = false;
  records_ = 0;
  displayOrder_.clear();
  displayOrderMade_ = false;
}

void RowModel::Add(const HistoryBuffer& history, std::uint32_t record) {
  const std::size_t rows = RowsOf(history, options_, static_cast<int>(record));
  if (rows == 0) return;
  if (!everyRecord_) ascending_.push_back(record);
  if (options_.showContext) ends_.push_back(rows_ + rows);
  ++listed_;
  rows_ += rows;
}

void RowModel::Build(const HistoryBuffer& history, const ListOptions& options,
                     const std::vector<std::uint32_t>* matches) {
  const bool sameRows = options.showContext == options_.showContext &&
                        (!options.showContext || options.contextSize == options_.contextSize);
  // The records kept oldest first serve either order.
  const bool reuse = built_ && !matches && !filtered_ && sameRows && edits_ == history.Edits() &&
                     records_ <= history.RecordCount();
  const bool appended = reuse && options.recentOnTop == options_.recentOnTop;
  const int from = reuse ? records_ : 0;
  if (!reuse) Clear();
  options_ = options;
  descending_ = options.recentOnTop;
  filtered_ = matches != nullptr;
  everyRecord_ = !matches && !options.showContext;
  onlyAppended_ = appended;
  built_ = true;
  edits_ = history.Edits();
  records_ = history.RecordCount();
  displayOrderMade_ = false;
  if (matches) {
    ascending_.reserve(matches->size());
    if (options.showContext) ends_.reserve(matches->size());
    for (std::uint32_t r : *matches) Add(history, r);
  } else if (everyRecord_) {
    listed_ = static_cast<std::size_t>(records_);
    rows_ = listed_;
  } else {
    const auto n = static_cast<std::uint32_t>(records_);
    if (from == 0) {
      // With room for the captures to come, so that the first of them copies nothing.
      const std::size_t room = n + n / 8 + 1024;
      ascending_.reserve(room);
      ends_.reserve(room);
    }
    for (auto r = static_cast<std::uint32_t>(from) + 1; r <= n; ++r) Add(history, r);
  }
}

std::size_t RowModel::RowsOf(const HistoryBuffer& history, const ListOptions& options, int record) {
  if (!options.showContext) return 1;
  const long long lines = history.LineCount(static_cast<std::size_t>(record));
  const long long n = options.contextSize < lines ? options.contextSize : lines;
  return n <= 0 ? 0 : static_cast<std::size_t>(n);
}

RowRef RowModel::At(std::size_t row) const {
  if (!options_.showContext) {
    const std::size_t k = descending_ ? listed_ - 1 - row : row;
    return {static_cast<int>(Listed(k)), 1};
  }
  // Newest first, the blocks of rows stand in reverse order, each with its rows top down.
  const std::size_t fromOldest = descending_ ? rows_ - 1 - row : row;
  const auto k = static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), fromOldest) -
                                          ends_.begin());
  const std::size_t top = descending_ ? rows_ - EndOf(k) : StartOf(k);
  return {static_cast<int>(Listed(k)), static_cast<std::uint32_t>(row - top + 1)};
}

long long RowModel::RowOfRecord(int number) const {
  if (number < 1) return -1;
  const auto r = static_cast<std::uint32_t>(number);
  std::size_t k = 0;
  if (everyRecord_) {
    if (r > listed_) return -1;
    k = r - 1;
  } else {
    const auto it = std::lower_bound(ascending_.begin(), ascending_.end(), r);
    if (it == ascending_.end() || *it != r) return -1;
    k = static_cast<std::size_t>(it - ascending_.begin());
  }
  if (!options_.showContext) return static_cast<long long>(descending_ ? listed_ - 1 - k : k);
  return static_cast<long long>(descending_ ? rows_ - EndOf(k) : StartOf(k));
}

std::uint32_t RowModel::NewestListed() const {
  return listed_ ? Listed(listed_ - 1) : 0;
}

const std::vector<std::uint32_t>& RowModel::Records() const {
  if (!displayOrderMade_) {
    displayOrder_.resize(listed_);
    for (std::size_t k = 0; k < listed_; ++k)
      displayOrder_[k] = Listed(descending_ ? listed_ - 1 - k : k);
    displayOrderMade_ = true;
  }
  return displayOrder_;
}

std::wstring StampOf(std::string_view record, const Widen& widen) {
  // Enough bytes for 20 characters in any code page; only the first 20 characters are kept.
  std::wstring text = widen(record.substr(0, StampLength * 4));
  if (text.size() > StampLength) text.resize(StampLength);
  return text;
}

ListRow RowTexts(const HistoryBuffer& history, RowRef row, const Widen& widen) {
  ListRow out;
  const std::string_view record = history.Element(static_cast<std::size_t>(row.record));
  // A record without any CR LF has no content line 1: its Content column stays empty.
  if (row.line <= history.LineCount(static_cast<std::size_t>(row.record)))
    out.content = widen(RecordLine(record, row.line));
  if (row.RecordRow()) {
    out.item = NumberText(row.record);
    out.lines = NumberText(history.LineCount(static_cast<std::size_t>(row.record)));
    out.stamp = StampOf(record, widen);
  }
  return out;
}

std::wstring StatusText(int recordCount, const std::wstring& lastDateTime) {
  return L"Items: " + NumberText(recordCount) + L"   " + lastDateTime;
}

namespace {

// Whether the term stands at p, each byte read through the fold.
bool TermAt(const unsigned char* p, const ByteFold& fold, std::wstring_view term) {
  for (std::size_t k = 0; k < term.size(); ++k)
    if (fold[p[k]] != term[k]) return false;
  return true;
}

// Record by record, for terms whose first or last character many bytes stand for.
std::vector<std::uint32_t> FindRecordsByteByByte(const HistoryBuffer& history, const ByteFold& fold,
                                                 std::wstring_view term) {
  std::vector<std::uint32_t> out;
  // The bytes that can begin a match, looked up instead of folded one by one.
  std::array<bool, 256> first{};
  for (std::size_t b = 0; b < 256; ++b) first[b] = fold[b] == term[0];
  const std::size_t m = term.size();
  for (std::size_t i = 1; i < history.ElementCount(); ++i) {
    const std::string_view text = history.Element(i);
    if (text.size() < m) continue;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const last = p + (text.size() - m);
    for (; p <= last; ++p) {
      if (first[*p] && TermAt(p, fold, term)) {
        out.push_back(static_cast<std::uint32_t>(i));
        break;
      }
    }
  }
  return out;
}

// The bytes that stand for the character; false when there are more than a set holds.
bool BytesOf(const ByteFold& fold, wchar_t c, ByteSet& set) {
  for (std::size_t b = 0; b < 256; ++b)
    if (fold[b] == c && !set.Add(static_cast<unsigned char>(b))) return false;
  return true;
}

// The record that holds q: the last one from `from` on that begins at or before q. Galloping
// from `from`, since the next place found is mostly in the same record or one soon after.
std::size_t RecordAt(const HistoryBuffer& history, std::size_t from, const char* q) {
  const std::size_t n = history.ElementCount();
  std::size_t lo = from, hi = from + 1, step = 1;
  while (hi < n && history.Element(hi).data() <= q) {
    lo = hi;
    hi = lo + step;
    step *= 2;
  }
  if (hi > n) hi = n;
  while (hi - lo > 1) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (history.Element(mid).data() <= q)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

// A history smaller than this is scanned in one part; a part of it takes well under a
// millisecond, about what it costs to wake the threads that would share it.
constexpr std::size_t SplitBytes = 2 << 20;

// The records from..to-1 that hold the term, appended to out: one pass over their bytes for
// places where both the term's first and last characters stand; each such place that holds
// the whole term, inside one record, lists that record, and the scan goes on with the next one.
void ScanRecords(const HistoryBuffer& history, const ByteFold& fold, std::wstring_view term,
                 const ByteSet& first, const ByteSet& last, std::size_t from, std::size_t to,
                 std::vector<std::uint32_t>& out) {
  const std::size_t m = term.size();
  const std::string_view whole = history.Bytes();
  const char* const end =
      to < history.ElementCount() ? history.Element(to).data() : whole.data() + whole.size();
  const char* p = history.Element(from).data();
  if (static_cast<std::size_t>(end - p) < m) return;
  // A place below the limit has the term's last byte before `end`, inside the buffer.
  const char* const limit = end - (m - 1);
  std::size_t record = from;
  while (p < limit) {
    const char* const q = FindPair(p, limit, first, last, m - 1);
    if (q == limit) break;
    record = RecordAt(history, record, q);
    const std::string_view text = history.Element(record);
    if (q + m <= text.data() + text.size() &&
        TermAt(reinterpret_cast<const unsigned char*>(q), fold, term)) {
      out.push_back(static_cast<std::uint32_t>(record));
      if (++record >= to) break;
      p = history.Element(record).data();
    } else {
      p = q + 1;
    }
  }
}

}  // namespace

std::vector<std::uint32_t> FindRecords(const HistoryBuffer& history, const ByteFold& fold,
                                       std::wstring_view term) {
  std::vector<std::uint32_t> out;
  const std::size_t n = history.ElementCount();
  if (term.empty()) {
    out.reserve(n - 1);
    for (std::size_t i = 1; i < n; ++i) out.push_back(static_cast<std::uint32_t>(i));
    return out;
  }
  ByteSet first, last;
  if (!BytesOf(fold, term.front(), first) || !BytesOf(fold, term.back(), last))
    return FindRecordsByteByByte(history, fold, term);
  if (n < 2 || first.count == 0 || last.count == 0) return out;  // no byte stands for it
  const std::string_view whole = history.Bytes();
  const char* const begin = history.Element(1).data();
  const std::size_t bytes = static_cast<std::size_t>(whole.data() + whole.size() - begin);
  // Split where the parts repay the threads' waking: parts of about equal bytes, each a run of
  // whole records, twice as many as the threads so that one slow to start delays little.
  const std::size_t worth = bytes / SplitBytes + 1;
  const std::size_t parts = worth > 1 ? std::min(ScanPartsAvailable() * 2, worth) : 1;
  if (parts <= 1) {
    ScanRecords(history, fold, term, first, last, 1, n, out);
    return out;
  }
  std::vector<std::size_t> bounds{1};
  for (std::size_t k = 1; k < parts; ++k) {
    const std::size_t at = RecordAt(history, bounds.back(), begin + bytes / parts * k);
    if (at > bounds.back()) bounds.push_back(at);
  }
  bounds.push_back(n);
  std::vector<std::vector<std::uint32_t>> found(bounds.size() - 1);
  RunScanParts(found.size(), [&](std::size_t k) {
    ScanRecords(history, fold, term, first, last, bounds[k], bounds[k + 1], found[k]);
  });
  std::size_t total = 0;
  for (const auto& f : found) total += f.size();
  out.reserve(total);
  for (const auto& f : found) out.insert(out.end(), f.begin(), f.end());
  return out;
}

void PrepareSearch(const HistoryBuffer& history) {
  if (history.Bytes().size() >= SplitBytes) ScanPartsAvailable();
}

std::vector<std::uint32_t> FindRecordsWith(const HistoryBuffer& history,
                                           const std::function<bool(std::string_view)>& contains) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 1; i < history.ElementCount(); ++i)
    if (contains(history.Element(i))) out.push_back(static_cast<std::uint32_t>(i));
  return out;
}

}  // namespace scrapkeep
