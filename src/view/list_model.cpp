#include "view/list_model.h"

#include <algorithm>
#include <cstring>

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

// The records 1..N that `scan` finds, ascending: scan(from, to, out) appends those of the
// records from..to-1 it finds, ascending. A history big enough to repay the threads' waking is
// scanned in parts of about equal bytes, each a run of whole records, twice as many as the
// threads so that one slow to start delays little.
using PartScan = std::function<void(std::size_t, std::size_t, std::vector<std::uint32_t>&)>;
std::vector<std::uint32_t> ScanInParts(const HistoryBuffer& history, const PartScan& scan) {
  std::vector<std::uint32_t> out;
  const std::size_t n = history.ElementCount();
  if (n < 2) return out;
  const std::string_view whole = history.Bytes();
  const char* const begin = history.Element(1).data();
  const std::size_t bytes = static_cast<std::size_t>(whole.data() + whole.size() - begin);
  const std::size_t worth = bytes / SplitBytes + 1;
  const std::size_t parts = worth > 1 ? std::min(ScanPartsAvailable() * 2, worth) : 1;
  if (parts <= 1) {
    scan(1, n, out);
    return out;
  }
  std::vector<std::size_t> bounds{1};
  for (std::size_t k = 1; k < parts; ++k) {
    const std::size_t at = RecordAt(history, bounds.back(), begin + bytes / parts * k);
    if (at > bounds.back()) bounds.push_back(at);
  }
  bounds.push_back(n);
  std::vector<std::vector<std::uint32_t>> found(bounds.size() - 1);
  RunScanParts(found.size(), [&](std::size_t k) { scan(bounds[k], bounds[k + 1], found[k]); });
  std::size_t total = 0;
  for (const auto& f : found) total += f.size();
  out.reserve(total);
  for (const auto& f : found) out.insert(out.end(), f.begin(), f.end());
  return out;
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
  return ScanInParts(history,
                     [&](std::size_t from, std::size_t to, std::vector<std::uint32_t>& found) {
                       ScanRecords(history, fold, term, first, last, from, to, found);
                     });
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

namespace {

using Forms = std::vector<std::vector<std::string>>;

// One pass of the scan of forms: the characters [from, to) of the term, each with sequences of
// one length (`anchored`: all of the character's, or those of one length), lie at fixed byte
// offsets from the first one's start, `width` bytes in all. The pass finds the places where
// the byte at offset `a` is in `first` and the one at offset `b` (a <= b) is in `last`, and
// checks the term around each.
struct FormsPass {
  std::size_t from = 0, to = 0;
  Forms anchored;
  std::size_t width = 0;
  std::size_t a = 0, b = 0;
  ByteSet first, last;
};

// Whether a sequence of the character starts at p and ends by `end`; p moves past it.
bool FormAt(const std::vector<std::string>& forms, const char*& p, const char* end) {
  for (const std::string& f : forms) {
    if (static_cast<std::size_t>(end - p) >= f.size() && std::memcmp(p, f.data(), f.size()) == 0) {
      p += f.size();
      return true;
    }
  }
  return false;
}

// Whether a sequence of the character ends at p and starts at or after `begin`; p moves to its
// start.
bool FormBefore(const std::vector<std::string>& forms, const char*& p, const char* begin) {
  for (const std::string& f : forms) {
    if (static_cast<std::size_t>(p - begin) >= f.size() &&
        std::memcmp(p - f.size(), f.data(), f.size()) == 0) {
      p -= f.size();
      return true;
    }
  }
  return false;
}

// Whether the whole term stands around q, a place the pass found, inside [begin, end); then
// [start, stop) are its bytes.
bool TermAround(const Forms& forms, const FormsPass& pass, const char* q, const char* begin,
                const char* end, const char*& start, const char*& stop) {
  if (static_cast<std::size_t>(q - begin) < pass.a) return false;
  const char* p = q - pass.a;
  const char* s = p;
  for (std::size_t k = pass.from; k < pass.to; ++k)
    if (!FormAt(pass.anchored[k - pass.from], p, end)) return false;
  for (std::size_t k = pass.to; k < forms.size(); ++k)
    if (!FormAt(forms[k], p, end)) return false;
  for (std::size_t k = pass.from; k-- > 0;)
    if (!FormBefore(forms[k], s, begin)) return false;
  start = s;
  stop = p;
  return true;
}

// The records from..to-1 that hold the term where the pass finds its two bytes, appended to
// out; as ScanRecords, the scan goes on with the next record after each one listed.
void ScanForms(const HistoryBuffer& history, const Forms& forms, const FormsPass& pass,
               std::size_t from, std::size_t to, std::vector<std::uint32_t>& out) {
  const std::string_view whole = history.Bytes();
  const char* const end =
      to < history.ElementCount() ? history.Element(to).data() : whole.data() + whole.size();
  const char* const begin = history.Element(from).data();
  if (static_cast<std::size_t>(end - begin) < pass.width) return;
  // A place below the limit has the anchored characters' last byte before `end`.
  const char* const limit = end - pass.width + pass.a + 1;
  const char* p = begin + pass.a;
  std::size_t record = from;
  while (p < limit) {
    const char* const q = FindPair(p, limit, pass.first, pass.last, pass.b - pass.a);
    if (q == limit) break;
    const char* start = nullptr;
    const char* stop = nullptr;
    // A term that begins before the record last looked up runs across that record's start.
    if (!TermAround(forms, pass, q, begin, end, start, stop) ||
        start < history.Element(record).data()) {
      p = q + 1;
      continue;
    }
    record = RecordAt(history, record, start);
    const std::string_view text = history.Element(record);
    if (stop <= text.data() + text.size()) {
      out.push_back(static_cast<std::uint32_t>(record));
      if (++record >= to) break;
      p = std::max(q + 1, history.Element(record).data() + pass.a);
    } else {
      p = q + 1;
    }
  }
}

// A sample of the history's bytes, to tell which of the term's bytes it holds least often: up
// to 64 pieces of 1 KB spread evenly over it, or all of it when it is smaller.
struct Sample {
  std::vector<std::string_view> pieces;
  std::array<std::size_t, 256> counts{};  // of each byte value in the pieces
};

Sample SampleOf(const HistoryBuffer& history) {
  constexpr std::size_t Pieces = 64, Piece = 1024;
  Sample sample;
  const std::string_view whole = history.Bytes();
  if (whole.size() <= Pieces * Piece) {
    sample.pieces.push_back(whole);
  } else {
    const std::size_t step = whole.size() / Pieces;
    for (std::size_t k = 0; k < Pieces; ++k) sample.pieces.push_back(whole.substr(k * step, Piece));
  }
  for (std::string_view piece : sample.pieces)
    for (char c : piece) ++sample.counts[static_cast<unsigned char>(c)];
  return sample;
}

// How often the sample holds a byte of `first` with one of `last` `distance` bytes on.
std::size_t PairsIn(const Sample& sample, const ByteSet& first, const ByteSet& last,
                    std::size_t distance) {
  std::size_t found = 0;
  for (std::string_view piece : sample.pieces) {
    if (piece.size() <= distance) continue;
    const char* p = piece.data();
    const char* const limit = p + (piece.size() - distance);
    while (p < limit) {
      const char* const q = FindPair(p, limit, first, last, distance);
      if (q == limit) break;
      ++found;
      p = q + 1;
    }
  }
  return found;
}

// The bytes at fixed offsets: sets[o] those that can stand at offset o, valid[o] false where
// they are more than a set holds.
struct Offsets {
  std::vector<ByteSet> sets;
  std::vector<bool> valid;
  void Add(const std::vector<std::string>& forms) {
    const std::size_t base = sets.size(), width = forms.front().size();
    sets.resize(base + width);
    valid.resize(base + width, true);
    for (const std::string& f : forms)
      for (std::size_t j = 0; j < width; ++j)
        if (!sets[base + j].Add(static_cast<unsigned char>(f[j]))) valid[base + j] = false;
  }
};

// How good a pair of offsets is: how often the sample holds it, then how often it would if its
// two bytes were independent, then the farther pair first.
struct PairScore {
  std::size_t found = 0;
  double apart = 0;
  std::size_t distance = 0;
  bool operator<(const PairScore& o) const {
    if (found != o.found) return found < o.found;
    if (apart != o.apart) return apart < o.apart;
    return distance > o.distance;
  }
};

// The best pair of valid offsets for the pass (its a, b, first and last), among the six offsets
// whose bytes the sample holds least often; false when no offset is valid.
bool ChoosePair(const Offsets& offsets, const Sample& sample, FormsPass& pass, PairScore& best) {
  const auto often = [&](std::size_t o) {
    std::size_t n = 0;
    for (int k = 0; k < offsets.sets[o].count; ++k) n += sample.counts[offsets.sets[o].values[k]];
    return n;
  };
  std::vector<std::size_t> rare;
  for (std::size_t o = 0; o < offsets.sets.size(); ++o)
    if (offsets.valid[o]) rare.push_back(o);
  if (rare.empty()) return false;
  std::sort(rare.begin(), rare.end(), [&](std::size_t x, std::size_t y) {
    return often(x) != often(y) ? often(x) < often(y) : x < y;
  });
  if (rare.size() > 6) rare.resize(6);
  std::sort(rare.begin(), rare.end());
  bool chosen = false;
  for (std::size_t i = 0; i < rare.size(); ++i) {
    // One offset alone only when it is the only one.
    for (std::size_t j = rare.size() == 1 ? i : i + 1; j < rare.size(); ++j) {
      const std::size_t a = rare[i], b = rare[j];
      PairScore score;
      score.found = PairsIn(sample, offsets.sets[a], offsets.sets[b], b - a);
      score.apart = static_cast<double>(often(a)) * static_cast<double>(often(b));
      score.distance = b - a;
      if (!chosen || score < best) {
        best = score;
        pass.a = a;
        pass.b = b;
        pass.first = offsets.sets[a];
        pass.last = offsets.sets[b];
        chosen = true;
      }
    }
  }
  return chosen;
}

bool OneLength(const std::vector<std::string>& forms) {
  for (const std::string& f : forms)
    if (f.size() != forms.front().size()) return false;
  return true;
}

// The passes of the scan. One pass where the term has a run of characters whose sequences each
// have one length: its best pair of bytes over all such runs. Otherwise one pass for each length
// of the sequences of one character, the one whose passes the sample holds least often. None
// when no pass can be made.
std::vector<FormsPass> PlanForms(const Forms& forms, const Sample& sample) {
  std::vector<FormsPass> plan;
  PairScore best;
  for (std::size_t from = 0; from < forms.size();) {
    if (!OneLength(forms[from])) {
      ++from;
      continue;
    }
    std::size_t to = from;
    FormsPass pass;
    pass.from = from;
    Offsets offsets;
    while (to < forms.size() && OneLength(forms[to])) {
      offsets.Add(forms[to]);
      pass.anchored.push_back(forms[to]);
      ++to;
    }
    pass.to = to;
    pass.width = offsets.sets.size();
    PairScore score;
    if (ChoosePair(offsets, sample, pass, score) && (plan.empty() || score < best)) {
      best = score;
      plan.assign(1, std::move(pass));
    }
    from = to;
  }
  if (!plan.empty()) return plan;
  std::size_t bestFound = 0;
  for (std::size_t k = 0; k < forms.size(); ++k) {
    std::vector<FormsPass> passes;
    std::size_t found = 0;
    std::vector<std::size_t> lengths;
    for (const std::string& f : forms[k])
      if (std::find(lengths.begin(), lengths.end(), f.size()) == lengths.end())
        lengths.push_back(f.size());
    bool usable = true;
    for (std::size_t length : lengths) {
      FormsPass pass;
      pass.from = k;
      pass.to = k + 1;
      pass.anchored.emplace_back();
      for (const std::string& f : forms[k])
        if (f.size() == length) pass.anchored.back().push_back(f);
      Offsets offsets;
      offsets.Add(pass.anchored.back());
      pass.width = length;
      PairScore score;
      if (!ChoosePair(offsets, sample, pass, score)) {
        usable = false;
        break;
      }
      found += score.found;
      passes.push_back(std::move(pass));
    }
    if (usable && (plan.empty() || passes.size() < plan.size() ||
                   (passes.size() == plan.size() && found < bestFound))) {
      plan = std::move(passes);
      bestFound = found;
    }
  }
  return plan;
}

}  // namespace

std::optional<std::vector<std::uint32_t>> FindRecordsOfForms(const HistoryBuffer& history,
                                                             const Forms& forms) {
  std::vector<std::uint32_t> out;
  const std::size_t n = history.ElementCount();
  if (forms.empty()) {
    for (std::size_t i = 1; i < n; ++i) out.push_back(static_cast<std::uint32_t>(i));
    return out;
  }
  for (const auto& f : forms) {
    if (f.empty()) return out;  // a character that nothing stands for
    for (const std::string& form : f)
      if (form.empty()) return std::nullopt;
  }
  if (n < 2) return out;
  const std::vector<FormsPass> plan = PlanForms(forms, SampleOf(history));
  if (plan.empty()) return std::nullopt;
  for (const FormsPass& pass : plan) {
    const std::vector<std::uint32_t> found =
        ScanInParts(history, [&](std::size_t from, std::size_t to, std::vector<std::uint32_t>& o) {
          ScanForms(history, forms, pass, from, to, o);
        });
    out.insert(out.end(), found.begin(), found.end());
  }
  if (plan.size() > 1) {
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }
  return out;
}

}  // namespace scrapkeep
