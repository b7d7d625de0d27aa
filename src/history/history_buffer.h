// The history as the file holds it: its bytes, once, with an index of where each element
// starts. Element 0 is the preamble (whatever precedes the first separator), elements 1..N the
// records, oldest first. A save writes Bytes() as they stand.
// Pure logic: no platform calls, so it builds natively and under the cross compiler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace scrapkeep {

// A finished copy of the history's bytes for a writer: the bytes stay valid and unchanged for
// as long as the snapshot lives, whatever the history does meanwhile.
class HistorySnapshot {
 public:
  HistorySnapshot() = default;
  const char* Data() const { return block_ ? block_.get() : ""; }
  std::size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }

 private:
  friend class HistoryBuffer;
  HistorySnapshot(std::shared_ptr<const char[]> block, std::size_t size)
      : block_(std::move(block)), size_(size) {}
  std::shared_ptr<const char[]> block_;
  std::size_t size_ = 0;
};

class HistoryBuffer {
 public:
  HistoryBuffer();

  // Takes the file's bytes and indexes them: a text of n separators gives n + 1 elements.
  // `spare` bytes of room are kept after them for the captures to come.
  static HistoryBuffer FromFile(std::string_view bytes, std::size_t spare = 0);

  // Loading without a second copy: room for `size` bytes to read the file into (and `spare`
  // more for the captures to come), then FinishLoad with the number of bytes read, which
  // indexes them. Until then the history is empty. While the file is read in pieces,
  // IndexLoaded indexes the first `available` bytes (never fewer than the call before), so that
  // the index keeps up with the read and FinishLoad has only the last piece left.
  char* BeginLoad(std::size_t size, std::size_t spare);
  void IndexLoaded(std::size_t available);
  void FinishLoad(std::size_t size);

  // The separators of the file last loaded whose line ends another program had changed to LF
  // alone (see LfSeparatorAt): the history holds them, and the records after them, with CR LF,
  // so that a save writes CR LF again; 0 for a file the program wrote.
  std::size_t MendedLineEnds() const { return mendedLineEnds_; }

  // N + 1: the preamble and the records.
  std::size_t ElementCount() const { return starts_.size(); }
  // N, the number of records.
  int RecordCount() const { return static_cast<int>(starts_.size()) - 1; }

  std::string_view Element(std::size_t i) const;
  // CR LF pairs in element i: a record's "# Lines".
  std::uint32_t LineCount(std::size_t i) const { return lines_[i]; }
  // The most CR LF pairs of any record; 0 without records.
  std::uint32_t MaxLineCount() const;
  // The records, ascending, whose first 20 bytes do not have a stamp's shape (StampPattern):
  // the stamp of every other record is the same characters but for its digits. Found by the
  // load and kept by the appends; after any other change found again on the first call.
  const std::vector<std::uint32_t>& OddStamps() const;

  // The whole file: every element with the separator between consecutive ones.
  std::string_view Bytes() const { return {Data(), size_}; }
  // Changes with every change but the appends, and differs between histories: while it stays,
  // records 1..N keep their texts.
  std::uint64_t Edits() const { return edits_; }
  HistorySnapshot Snapshot() const { return HistorySnapshot(block_, size_); }
  // The lowest byte offset that any change has written, moved or cut since ForgetChanges (the
  // size then, or more, when only records were appended); every change notes it in one place,
  // so a save can tell an append from any other change without trusting the edit stamp.
  std::size_t ChangedFrom() const { return changedFrom_; }
  void ForgetChanges() { changedFrom_ = NothingChanged; }
  static constexpr std::size_t NothingChanged = static_cast<std::size_t>(-1);
  // Room held for the index of the elements.
  std::size_t IndexCapacity() const { return starts_.capacity(); }

  // Every change keeps the history as it was when it cannot get the memory it needs (and then
  // throws std::bad_alloc).
  void Append(std::string_view record);
  // Replaces element i's text.
  void Replace(std::size_t i, std::string_view text);
  // Removes record r (1..N); the later records move down one place. Other numbers do nothing.
  void Remove(int r);
  // Removes every listed record at once; the others keep their order and are numbered from 1
  // again. Numbers outside 1..N and repeats are ignored. Returns how many went.
  int RemoveMany(const std::vector<int>& numbers);
  // Moves record r (1..N) to the end; records r + 1 to N move down one place.
  void MoveToEnd(int r);
  // Keeps the preamble and the first `records` records.
  void Truncate(int records);
  // One empty element 0.
  void Clear();

 private:
  const char* Data() const { return block_ ? block_.get() : ""; }
  std::size_t End(std::size_t i) const;
  // Room for `total` bytes; a new block copies the bytes held so far.
  void Grow(std::size_t total);
  // A block of its own, before bytes that a snapshot may hold are changed.
  void Unshare();
  // The block to write, from byte `from` on: the one way to change the bytes.
  char* Mutable(std::size_t from) {
    NoteChange(from);
    return block_.get();
  }
  void NoteChange(std::size_t from) { changedFrom_ = from < changedFrom_ ? from : changedFrom_; }
  // Room in the index for one more element, growing it geometrically.
  void ReserveOneMore();
  // The load's scan from where it stopped up to byte `available`; with `last`, the file ends
  // there and its last element is complete.
  void IndexUpTo(std::size_t available, bool last);
  // The loaded bytes again with CR LF where another program left LF alone, indexed anew.
  void MendLineEnds();
  // Notes what element i, ending at byte `end` with `lines` line breaks, adds to the records'
  // shapes.
  void NoteShape(std::size_t i, std::size_t end, std::uint32_t lines) const;
  // The shapes from the records as they are now.
  void FindShapes() const;

  std::shared_ptr<char[]> block_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::uint64_t edits_ = 0;
  std::size_t changedFrom_ = 0;      // a new history matches no file
  std::vector<std::size_t> starts_;  // where each element's text begins
  std::vector<std::uint32_t> lines_;
  // The load's scan: where it goes on, and the line breaks of the element it is in.
  std::size_t scanned_ = 0;
  std::uint32_t scanLines_ = 0;
  std::size_t lfSeparators_ = 0;    // LF-alone separators the load's scan found
  std::size_t mendedLineEnds_ = 0;  // see MendedLineEnds
  // MaxLineCount and OddStamps, while shapesKnown_.
  mutable bool shapesKnown_ = true;
  mutable std::uint32_t maxLines_ = 0;
  mutable std::vector<std::uint32_t> oddStamps_;
};

// CR LF pairs in a text, each pair counted once ("\r\r\n" holds one).
std::uint32_t CountLineBreaks(std::string_view text);

// Line j (0 = the header line) of a record: the text between its j-th and (j+1)-th CR LF.
std::string_view RecordLine(std::string_view record, std::uint32_t j);

// Everything after the record's first CR LF; empty when it has none.
std::string_view RecordContentBytes(std::string_view record);

}  // namespace scrapkeep
