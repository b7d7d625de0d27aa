#include "history/history_buffer.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

#include "history/byte_scan.h"
#include "history/history_format.h"

namespace scrapkeep {

namespace {

constexpr std::size_t SeparatorLength = RecordSeparatorBytes.size();
// The least room left over by a load or a growth: 1000 bytes loaded without a requested spare get
// a block of 66536, so small appends need no new block.
constexpr std::size_t MinimumSpare = 64 * 1024;

// Every change of any history gets a number of its own, so that two histories never share one.
std::uint64_t NextEdit() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

// The first CR, or LF, at or after p, or end: a vectorised scan, as the load reads every byte
// of a history of years.
const char* FindCarriageReturn(const char* p, const char* end) {
  return FindByte(p, end, '\r');
}
const char* FindLineFeed(const char* p, const char* end) {
  return FindByte(p, end, '\n');
}

}  // namespace

std::uint32_t CountLineBreaks(std::string_view text) {
  std::uint32_t count = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while ((p = FindCarriageReturn(p, end)) < end) {
    if (p + 1 < end && p[1] == '\n') {
      ++count;
      p += 2;
    } else {
      // A lone CR is passed by one byte only, since the next byte may be the CR of a real pair.
      ++p;
    }
  }
  return count;
}

// For "a\r\nb", j = 0 gives "a", j = 1 gives "b", and j = 2 finds no second break and gives an
// empty view, just as an empty line would.
std::string_view RecordLine(std::string_view record, std::uint32_t j) {
  std::size_t start = 0;
  for (std::uint32_t k = 0; k < j; ++k) {
    const std::size_t eol = record.find("\r\n", start);
    if (eol == std::string_view::npos) return {};
    start = eol + 2;
  }
  const std::size_t eol = record.find("\r\n", start);
  return record.substr(start, eol == std::string_view::npos ? std::string_view::npos : eol - start);
}

std::string_view RecordContentBytes(std::string_view record) {
  const std::size_t eol = record.find("\r\n");
  return eol == std::string_view::npos ? std::string_view() : record.substr(eol + 2);
}

// Both index vectors start with the empty preamble, so back() is valid on them even in an empty
// history.
HistoryBuffer::HistoryBuffer() : edits_(NextEdit()), starts_(1, 0), lines_(1, 0) {}

HistoryBuffer HistoryBuffer::FromFile(std::string_view bytes, std::size_t spare) {
  HistoryBuffer h;
  if (!bytes.empty()) std::memcpy(h.BeginLoad(bytes.size(), spare), bytes.data(), bytes.size());
  h.FinishLoad(bytes.size());
  return h;
}

char* HistoryBuffer::BeginLoad(std::size_t size, std::size_t spare) {
  Clear();
  const std::size_t capacity = size + std::max(spare, MinimumSpare);
  if (capacity < size) throw std::bad_alloc();
  block_ = std::shared_ptr<char[]>(new char[capacity]);
  capacity_ = capacity;
  scanned_ = 0;
  scanLines_ = 0;
  lfSeparators_ = 0;
  mendedLineEnds_ = 0;
  return Mutable(0);
}

void HistoryBuffer::IndexLoaded(std::size_t available) {
  IndexUpTo(available, false);
}

void HistoryBuffer::FinishLoad(std::size_t size) {
  IndexUpTo(size, true);
  edits_ = NextEdit();
  size_ = size;
  scanned_ = 0;
  scanLines_ = 0;
  if (lfSeparators_) MendLineEnds();
}

void HistoryBuffer::IndexUpTo(std::size_t available, bool last) {
  // One pass over the LFs: each ends a separator's CR LF, a line break of the current element
  // or text, or begins a separator whose CR another program took away (FinishLoad writes it
  // back). Every CR LF has its LF, so a history the program wrote costs what a scan of its CRs
  // would; the LF-alone form is looked at only where the hyphens of a separator follow an LF.
  constexpr std::size_t AfterLf = SeparatorLength - 2;
  const char* const base = Data();
  const char* p = base + scanned_;
  const char* const end = base + available;
  // An LF that close to the end of what is read may begin a separator not read whole yet.
  const std::size_t held = last ? 0 : AfterLf;
  const char* const stop = available > held ? end - held : base;
  std::uint32_t lines = scanLines_;
  while ((p = FindLineFeed(p, stop)) < stop) {
    const bool cr = p > base && p[-1] == '\r';
    bool separator = static_cast<std::size_t>(end - p) > AfterLf &&
                     std::memcmp(p + 1, RecordSeparatorBytes.data() + 2, AfterLf) == 0;
    if (separator && !cr) {
      const LfSeparator lf = LfSeparatorAt(std::string_view(p, static_cast<std::size_t>(end - p)));
      if (lf == LfSeparator::Unknown && !last) break;  // told once more is read
      separator = lf == LfSeparator::Yes;
    }
    if (separator) {
      const char* const begins = cr ? p - 1 : p;
      lines_.back() = lines;
      NoteShape(starts_.size() - 1, static_cast<std::size_t>(begins - base), lines);
      lines = 0;
      p += 1 + AfterLf;
      starts_.push_back(static_cast<std::size_t>(p - base));
      lines_.push_back(0);
      if (!cr) ++lfSeparators_;
    } else {
      if (cr) ++lines;
      ++p;
    }
  }
  if (p > base + scanned_) scanned_ = static_cast<std::size_t>(p - base);
  scanLines_ = lines;
  if (last) {
    lines_.back() = lines;
    NoteShape(starts_.size() - 1, available, lines);
  }
}

void HistoryBuffer::MendLineEnds() {
  std::size_t mended = 0;
  const std::string bytes = WithCrLfLineEnds(Bytes(), mended);
  HistoryBuffer h = FromFile(bytes, capacity_ - size_);
  h.mendedLineEnds_ += mended;
  *this = std::move(h);
}

// The end is passed in because size_ is still 0 during a load, when End() would be wrong for the
// last element. Calls come in ascending i, which keeps oddStamps_ sorted.
void HistoryBuffer::NoteShape(std::size_t i, std::size_t end, std::uint32_t lines) const {
  if (i == 0) return;  // the preamble is never listed
  maxLines_ = std::max(maxLines_, lines);
  const std::size_t begin = starts_[i];
  if (end - begin < StampLength ||
      !MatchesDigitPattern(Data() + begin, StampPattern.data(), StampLength))
    oddStamps_.push_back(static_cast<std::uint32_t>(i));
}

void HistoryBuffer::FindShapes() const {
  maxLines_ = 0;
  oddStamps_.clear();
  for (std::size_t i = 1; i < starts_.size(); ++i) NoteShape(i, End(i), lines_[i]);
  // Set last, so that a failed push_back leaves the shapes unknown and the next call starts over.
  shapesKnown_ = true;
}

std::uint32_t HistoryBuffer::MaxLineCount() const {
  if (!shapesKnown_) FindShapes();
  return maxLines_;
}

const std::vector<std::uint32_t>& HistoryBuffer::OddStamps() const {
  if (!shapesKnown_) FindShapes();
  return oddStamps_;
}

std::size_t HistoryBuffer::End(std::size_t i) const {
  return i + 1 < starts_.size() ? starts_[i + 1] - SeparatorLength : size_;
}

std::string_view HistoryBuffer::Element(std::size_t i) const {
  return {Data() + starts_[i], End(i) - starts_[i]};
}

void HistoryBuffer::Grow(std::size_t total) {
  if (total <= capacity_) return;
  // A total of 1000000 gets 1250000 bytes; one of 100000 gets 165536, as a quarter would be below
  // the minimum.
  const std::size_t capacity = total + std::max(total / 4, MinimumSpare);
  if (capacity < total) throw std::bad_alloc();  // the size wrapped around
  std::shared_ptr<char[]> block(new char[capacity]);
  if (size_) std::memcpy(block.get(), Data(), size_);
  block_ = std::move(block);
  capacity_ = capacity;
}

void HistoryBuffer::Unshare() {
  if (block_.use_count() <= 1) return;
  // Allocated at full capacity, so room that Grow has just secured is not lost.
  std::shared_ptr<char[]> block(new char[capacity_]);
  if (size_) std::memcpy(block.get(), Data(), size_);
  block_ = std::move(block);
}

void HistoryBuffer::ReserveOneMore() {
  if (starts_.size() < starts_.capacity() && lines_.size() < lines_.capacity()) return;
  const std::size_t n = starts_.size();
  try {
    starts_.reserve(n + std::max<std::size_t>(n / 2, 16));
    lines_.reserve(starts_.capacity());
  } catch (const std::bad_alloc&) {
    // Short of room for the spare, one more may still fit.
    starts_.reserve(n + 1);
    lines_.reserve(n + 1);
  }
}

void HistoryBuffer::Append(std::string_view record) {
  const std::size_t total = size_ + SeparatorLength + record.size();
  if (total < size_) throw std::bad_alloc();
  const std::uint32_t lines = CountLineBreaks(record);
  // Everything that can fail comes before the first change, so a failed append changes nothing.
  ReserveOneMore();
  // Bytes past the end are in no snapshot (every change that shortens the history unshares
  // first), so a block that a writer still reads can take them.
  Grow(total);
  char* out = Mutable(size_) + size_;
  std::memcpy(out, RecordSeparatorBytes.data(), SeparatorLength);
  if (!record.empty()) std::memcpy(out + SeparatorLength, record.data(), record.size());
  starts_.push_back(size_ + SeparatorLength);
  lines_.push_back(lines);
  size_ = total;
  // The record is already in place, so a lack of memory here must not look like a failed append.
  if (shapesKnown_) {
    try {
      NoteShape(starts_.size() - 1, size_, lines);
    } catch (const std::bad_alloc&) {
      shapesKnown_ = false;  // found again when asked
    }
  }
}

void HistoryBuffer::Replace(std::size_t i, std::string_view text) {
  edits_ = NextEdit();
  shapesKnown_ = false;
  if (i >= starts_.size()) return;
  const std::size_t begin = starts_[i];
  const std::size_t end = End(i);
  const std::size_t total = size_ - (end - begin) + text.size();
  const std::uint32_t lines = CountLineBreaks(text);
  const std::string copy(text);  // the text may lie in the block that moves
  Grow(total);
  Unshare();
  char* out = Mutable(begin);
  // The tail moves before the text is written, or longer text would overwrite it. Replacing bytes
  // 100 to 150 of 200 with 70 bytes moves the tail to 170 and makes the size 220.
  std::memmove(out + begin + copy.size(), out + end, size_ - end);
  if (!copy.empty()) std::memcpy(out + begin, copy.data(), copy.size());
  size_ = total;
  lines_[i] = lines;
  // Subtracting end first cannot wrap, as every later start lies beyond it.
  for (std::size_t k = i + 1; k < starts_.size(); ++k)
    starts_[k] = starts_[k] - end + begin + copy.size();
}

void HistoryBuffer::Remove(int r) {
  RemoveMany({r});
}

int HistoryBuffer::RemoveMany(const std::vector<int>& numbers) {
  std::vector<bool> marked(starts_.size(), false);
  int count = 0;
  for (int r : numbers) {
    if (r >= 1 && static_cast<std::size_t>(r) < starts_.size() &&
        !marked[static_cast<std::size_t>(r)]) {
      marked[static_cast<std::size_t>(r)] = true;
      ++count;
    }
  }
  if (count == 0) return 0;
  edits_ = NextEdit();
  shapesKnown_ = false;
  std::vector<std::size_t> starts;
  std::vector<std::uint32_t> lines;
  starts.reserve(starts_.size() - static_cast<std::size_t>(count));
  lines.reserve(starts.capacity());
  Unshare();
  // The kept elements slide down over the removed ones, each with the separator before it.
  std::size_t at = End(0);
  // Records before the first marked one stay put: removing 3 and 5 notes the change from the end
  // of record 2.
  for (std::size_t i = 1; i < starts_.size() && !marked[i]; ++i) at = End(i);
  char* out = Mutable(at);
  starts.push_back(0);
  lines.push_back(lines_[0]);
  at = End(0);
  for (std::size_t i = 1; i < starts_.size(); ++i) {
    if (marked[i]) continue;
    const std::size_t from = starts_[i] - SeparatorLength;
    const std::size_t length = End(i) - from;
    if (at != from) std::memmove(out + at, out + from, length);
    starts.push_back(at + SeparatorLength);
    lines.push_back(lines_[i]);
    at += length;
  }
  // Replaced only now, because End() in the loop still needs the old starts and size.
  size_ = at;
  starts_ = std::move(starts);
  lines_ = std::move(lines);
  return count;
}

void HistoryBuffer::MoveToEnd(int r) {
  edits_ = NextEdit();
  shapesKnown_ = false;
  // The last record is already in place, and 0 stands for no selected row; neither moves anything.
  if (r < 1 || static_cast<std::size_t>(r) + 1 >= starts_.size()) return;
  const std::size_t i = static_cast<std::size_t>(r);
  const std::size_t from = starts_[i] - SeparatorLength;  // the separator before the record
  const std::size_t length = End(i) - from;
  const std::string moved(Data() + from, length);
  Unshare();
  char* out = Mutable(from);
  // With from 100, length 30 and size 200, the 70 bytes at 130 slide to 100 and the saved copy
  // lands at 170. The separator travels with its record, so none is rebuilt.
  std::memmove(out + from, out + from + length, size_ - from - length);
  std::memcpy(out + size_ - length, moved.data(), length);
  const std::uint32_t lines = lines_[i];
  for (std::size_t k = i; k + 1 < starts_.size(); ++k) {
    starts_[k] = starts_[k + 1] - length;
    lines_[k] = lines_[k + 1];
  }
  starts_.back() = size_ - length + SeparatorLength;
  lines_.back() = lines;
}

void HistoryBuffer::Truncate(int records) {
  edits_ = NextEdit();
  shapesKnown_ = false;
  if (records < 0 || static_cast<std::size_t>(records) + 1 >= starts_.size()) return;
  // No byte is written here, but a later append would write over the cut bytes, which a snapshot
  // may still hold.
  Unshare();
  size_ = starts_[static_cast<std::size_t>(records) + 1] - SeparatorLength;
  NoteChange(size_);
  starts_.resize(static_cast<std::size_t>(records) + 1);
  lines_.resize(starts_.size());
}

void HistoryBuffer::Clear() {
  edits_ = NextEdit();
  NoteChange(0);
  starts_.assign(1, 0);
  lines_.assign(1, 0);
  // Without records, zero and an empty list are already right, and the next load or append builds
  // on them.
  shapesKnown_ = true;
  maxLines_ = 0;
  oddStamps_.clear();
  size_ = 0;
  // A block of its own is kept for reuse; a shared one is left to its snapshots, and capacity 0
  // makes the next append allocate.
  if (block_.use_count() > 1) {
    block_.reset();
    capacity_ = 0;
  }
}

}  // namespace scrapkeep
