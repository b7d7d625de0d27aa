// How a save reaches the disk: the choice between appending the new bytes and replacing the
// file whole, the intent record that makes an append repairable, and the repair at load.
// Pure logic over a small file interface, so that it runs natively against files in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scrapkeep {

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0);

// What the program sees of a file without reading it.
struct FileState {
  std::uint64_t size = 0;
  std::uint64_t lastWrite = 0;
  bool operator==(const FileState&) const = default;
};

// The state a file had after the program's own last write of it; not valid when the program
// cannot vouch for the file's bytes (never written, a write failed, someone else may have).
struct KnownFile {
  bool valid = false;
  FileState state;
  // The intent file holds, flushed, the record of the append that left the file at state.size,
  // and nothing newer: the next append's record then needs no flush of its own before the
  // append (see SaveThrough).
  bool covered = false;
  std::uint64_t seq = 0;  // of the last record written
  // The file's last bytes (up to TailCheckBytes) as the program left them, to tell another
  // program's change that kept the size and the time; empty when not taken.
  std::string tail;
  // Set once the program made the file anew (a reset emptied it, or it had gone when a save
  // came): the size of the file that another program's copy of it, put back in its place, can
  // hold. Every byte of memory after it is then the program's own, and goes on top of theirs.
  std::optional<std::uint64_t> madeFrom;
};

// Bytes at the end of the file compared with what the program left before a save.
constexpr std::size_t TailCheckBytes = 4096;

// Written beside the file before an append starts: durably before its first byte, unless the
// intent file already holds, flushed, the record of the append that ended where this one starts.
struct AppendIntent {
  std::uint64_t start = 0;         // the file's size before the append
  std::uint64_t length = 0;        // the bytes appended
  std::uint32_t crc = 0;           // of the appended bytes
  std::uint32_t beforeLength = 0;  // how many bytes before start the next field covers
  std::uint32_t beforeCrc = 0;     // of the bytes just before start
  std::uint64_t seq = 0;           // counts the appends: the newest record is the one that holds
  // The system's start it was written in (the time of day less the time since the start, in
  // milliseconds) and the time since the start then; 0 when not known.
  std::uint64_t boot = 0;
  std::uint64_t uptime = 0;
  // The copy of the program that wrote it (a number each copy draws at its start); 0 when not
  // known.
  std::uint64_t owner = 0;
  bool operator==(const AppendIntent&) const = default;
};

// Bytes just before an append that its intent records, to tell the program's file from another.
constexpr std::size_t IntentBeforeBytes = 256;

std::string FormatIntent(const AppendIntent& intent);
// Nothing unless the text is exactly what FormatIntent makes.
std::optional<AppendIntent> ParseIntent(std::string_view text);

// The intent file holds two frames of a fixed size, overwritten in place, so that an append
// costs the disk no new file. Each record goes to the frame its seq names (seq % 2), so that
// the record before it stays whole while it is written; the newest whole record is the one
// that holds. A frame carries a check of its record, so that a frame torn while it was written
// is told from a whole one; a cleared frame is all zero bytes.
constexpr std::size_t IntentFrameBytes = 512;
constexpr std::size_t IntentFileBytes = 2 * IntentFrameBytes;
std::string FrameIntent(std::string_view record);
std::string ClearedIntentFrame();
enum class FrameKind { Cleared, Record, Other };
// The record of a whole frame, in `record`; Other for anything that is neither.
FrameKind UnframeIntent(std::string_view frame, std::string& record);
// Where the frame of the record with this seq lies in the intent file.
std::uint64_t IntentFrameOffset(std::uint64_t seq);
// A whole intent file of cleared frames.
std::string ClearedIntentFile();
// A whole intent file holding just this record, in its frame, and the other frame cleared.
std::string IntentFileWith(const AppendIntent& intent);
// The history's intent file also holds the backup's records, in two frames after the history's
// own, so that a save of both writes one intent file, made once for both. A file of the
// history's frames alone, or of another form, is all the history's part; the backup's part is
// there only when the file is longer than the history's frames.
enum class IntentPart { History, Backup };
constexpr std::size_t SharedIntentFileBytes = 2 * IntentFileBytes;
// Where the part's frames begin in a slot of the intent file.
std::uint64_t IntentPartOffset(IntentPart part);
// Copies of the program that share the history (two machines on a network share, or two Wine
// prefixes, where the single-instance mutex holds nothing back) write their records each in a
// slot of its own: slot k at k times the layout above, so that slot 0 is the intent file as one
// copy alone writes it. A copy proves that it runs by a lock it holds for its slot (see
// HistoryDisk); the slot of a copy that has ended is taken over by whoever repairs it.
constexpr std::size_t IntentSlotBytes = SharedIntentFileBytes;
constexpr std::uint32_t IntentSlots = 16;
constexpr std::size_t IntentSlotsFileBytes = IntentSlots * IntentSlotBytes;
std::uint64_t IntentSlotOffset(std::uint32_t slot);
// The slot's bytes of an intent file (the whole file for slot 0 of a file no longer than one
// slot, as earlier versions wrote it); empty when the file ends before it.
std::string_view IntentSlotOf(std::string_view file, std::uint32_t slot);
// The bytes of the intent file that hold the part's records; nothing when the part is not there.
std::optional<std::string_view> IntentPartOf(std::string_view file, IntentPart part);
// The newest whole record of an intent file, in `record`: Cleared when the file holds none and
// nothing else, Other when it holds no record but something that is not a cleared frame.
FrameKind NewestIntent(std::string_view file, std::string& record);

// What SaveTarget::Append returns when the file is no longer as it was told:
// another program wrote the file since it was looked at. (Bit 29 marks the program's own code.)
constexpr unsigned long FileChangedByOther = 0x20000001ul;
// What SaveTarget::WriteIntent returns when the intent file is not the program's to write (a
// folder, a link, another program's file, one held open by another program): the append
// cannot be made, but a replace, which needs no record, can.
constexpr unsigned long IntentFileUnusable = 0x20000002ul;
// What a save returns when another copy of the program is inside an append to the file: nothing
// was written, and the save is to be made again once that append is done.
constexpr unsigned long OtherCopySaving = 0x20000003ul;

// The system's clocks at one moment, in milliseconds: the time of day and the time since the
// system started.
struct SystemClocks {
  std::uint64_t now = 0;
  std::uint64_t uptime = 0;
};

// Whether a record written at `intent`'s clocks was written since the system last started: the
// start the clocks give now agrees with the record's, within what the two clocks drift apart
// in the time between. False when either does not know.
bool SameBoot(const AppendIntent& intent, const SystemClocks& now);

// What another program did to a file since the program left it as `was`: nothing, only appended
// whole records after it, or anything else. `now` is its state; `around` its bytes from
// was.tail's length before was.state.size up to RecordSeparatorBytes' length after it (as many
// as there are).
enum class Since { AsLeft, Appended, Changed };
Since WhatChanged(const KnownFile& was, const FileState& now, std::string_view around);
// How many bytes before and after was.state.size WhatChanged looks at.
std::uint64_t AroundFrom(const KnownFile& was);
std::size_t AroundLength(const KnownFile& was, const FileState& now);

struct ReplaceOutcome {
  std::uint64_t theirs = 0;  // the bytes of another program's appends put on top
  bool keptAside = false;    // their version, changed otherwise, stays aside
  FileState placed;          // the file's state as the replace put it in place
};

// A file and the intent record beside it. Errors are system error codes, 0 for success.
class SaveTarget {
 public:
  virtual ~SaveTarget() = default;
  // The system's clocks now; false when they are not known.
  virtual bool Clocks(SystemClocks&) { return false; }
  // False when the file is missing or cannot be looked at.
  virtual bool State(FileState& out) = 0;
  virtual unsigned long Read(std::uint64_t offset, std::size_t size, std::string& out) = 0;
  // Writes the bytes at the end of the file, which must still be as `expected` says, and
  // flushes them; touches nothing and returns FileChangedByOther when it is not. The bytes go
  // at expected.size, where the intent record says, not at wherever the end is by the time
  // they are written. `after` is the file's state right after they were written, taken under
  // the same handle: a larger size there is another program's write at that moment.
  virtual unsigned long Append(const FileState& expected, std::string_view bytes,
                               FileState& after) = 0;
  virtual unsigned long Truncate(std::uint64_t size) = 0;
  // Replaces the file whole in one step: it holds either its old bytes or all the new ones.
  // With `was` (the file as the program left it), never over bytes the program did not read:
  // the file is first moved aside, where no other program writes it by its name, and looked at
  // there; bytes another program appended since go on top of the new ones (out.theirs), and a
  // version of theirs that is otherwise changed stays aside under a name of its own
  // (out.keptAside).
  virtual unsigned long Replace(std::string_view bytes, const KnownFile* was,
                                ReplaceOutcome& out) = 0;
  // Writes bytes into the intent file at `at` (made when missing; when they are a whole intent
  // file, at 0, anything after them is cut off) and, when asked, flushes it.
  virtual unsigned long WriteIntent(std::uint64_t at, std::string_view bytes, bool flush) = 0;
  // Flushes what was written to the intent file.
  virtual unsigned long FlushIntent() = 0;
  // The intent file's bytes (enough of them to tell it is not one of the program's); false
  // when there is none.
  virtual bool ReadIntent(std::string& out) = 0;
  // Clears the records without waiting for the disk: a clear lost to a power failure leaves the
  // record of an append that is whole, which the repair at load finds finished.
  virtual void ClearIntent() = 0;
  // Clears the record and flushes the clear: before a replace, which would leave a record lost
  // in that way beside bytes it does not describe.
  virtual unsigned long ClearIntentDurably() = 0;
  // Keeps bytes cut from the file in a file of their own.
  virtual unsigned long KeepAside(std::string_view bytes) = 0;
  // Who writes this copy's records (AppendIntent::owner); 0 when not known.
  virtual std::uint64_t Owner() { return 0; }
  // The slots of the other copies of the program sharing the intent file (see IntentSlots)
  // whose part for this file holds anything.
  virtual std::vector<std::uint32_t> OtherSlots() { return {}; }
  // Takes another copy's slot when that copy no longer runs: until LeaveSlot the intent
  // operations above work on its records. False while it runs (or when it cannot be told).
  virtual bool TakeSlot(std::uint32_t) { return false; }
  virtual void LeaveSlot() {}
  // This file's part of another copy's slot, read without taking it; false when there is none.
  virtual bool ReadSlotIntent(std::uint32_t, std::string&) { return false; }
};

// ChangedByOther: the file is not as the program left it (another program wrote it since);
// nothing was written, and the records beside it are cleared: they no longer describe it.
// ReplacedUnderOther: replaced whole while another program wrote the file: their appended
// bytes are on top of the new ones (theirs), or their version is kept aside (keptAside).
// OtherCopyAppending: another copy of the program that runs is inside an append to the file;
// nothing was written, and the save is to be made again once that append is done.
enum class SaveWay {
  Failed,
  Unchanged,
  Appended,
  Replaced,
  ChangedByOther,
  ReplacedUnderOther,
  OtherCopyAppending
};

struct SaveResult {
  SaveWay way = SaveWay::Failed;
  unsigned long error = 0;
  std::uint64_t held = 0;  // for ChangedByOther: the size of the file as the program left it
  ReplaceOutcome other{};  // for ReplacedUnderOther
};

// The newest record beside the file, in `record`: false when the intent file holds none and
// nothing else (no file, or cleared frames); true with the raw bytes when it holds something
// that is no record of the program's.
bool ReadIntentRecord(SaveTarget& target, std::string& record);

// Brings the file to exactly `bytes`. When known says what the file held and the file's state
// or last bytes are no longer so, it writes nothing and returns ChangedByOther: the other
// program's version is not to be overwritten (see ChangeOnTop). It appends when known says
// what the file held, nothing below changedFrom has changed since, and the file is as known; or,
// when known is not valid and no intent lies beside the file, when the file read back holds
// exactly the first bytes of `bytes`. Otherwise it replaces the file whole. known becomes the
// file's state after the save, or not valid when the save failed.
//
// An append's record reaches the disk before any byte of the append can: flushed before it
// when the intent file holds nothing that covers the file; otherwise written beside the
// flushed record of the append before (in the other frame) and flushed after the append. Until
// then the disk holds one of the two, and the repair at load cuts whatever the file holds
// beyond the append of the record it finds.
// A file of the program's own alone, such as the backup, is made from memory whatever another
// program wrote into it: its OtherWrite is Overwritten, and it never gives ChangedByOther.
enum class OtherWrite { Stands, Overwritten };
SaveResult SaveThrough(SaveTarget& target, KnownFile& known, std::string_view bytes,
                       std::size_t changedFrom, OtherWrite other = OtherWrite::Stands);

// The program's change since the file held its first `held` bytes, as bytes to append to
// another program's version of the file: what memory added after them, when nothing below
// them changed (changedFrom) and the addition is whole records. Nothing when the change cannot
// be made on top (an edit, a delete, a wrap of what the file held).
std::optional<std::string_view> ChangeOnTop(std::string_view bytes, std::uint64_t held,
                                            std::size_t changedFrom);

enum class RepairWay {
  NoIntent,  // nothing to repair
  Dropped,   // an intent that does not fit the file: the file is left as it is
  Finished,  // the append was complete: only its record went
  Outgrown,  // the append was complete and more bytes follow it that no save of the program's
             // left (the record is of this system start, when any append's record reaches
             // the system's cache before its bytes): another program's, kept; only the record went
  Cut,       // the file ended inside the append, or went on past it in another system start:
             // cut back to where the record's append began, or to its end when that append is
             // whole
  Failed,    // the torn tail could not be cut off (it was kept aside first, when it could be)
  NotKept,   // the torn tail could not be kept aside: the file is left uncut, intent and all
};

struct RepairResult {
  RepairWay way = RepairWay::NoIntent;
  unsigned long error = 0;      // of keeping the torn bytes aside, or of cutting them off
  std::uint64_t keepUpTo = 0;   // for Cut, Failed and NotKept: the bytes of the saved history
  std::uint64_t tornBytes = 0;  // for Cut, Failed and NotKept: the bytes after them
};

// Looks for an unfinished append at load and repairs the file.
RepairResult RepairAppend(SaveTarget& target);

// What the other copies sharing the intent file left or are doing: the appends of copies that
// have ended are repaired as a start repairs its own (their slots then cleared), and a copy that
// runs and is inside an append now (the file ends within it) is only told: its bytes so far are
// neither torn nor another program's records.
// With `repair` false it only tells.
struct OtherCopies {
  bool appending = false;
  std::vector<RepairResult> repairs;  // of the ended copies whose slots held a record
};
OtherCopies SettleOtherCopies(SaveTarget& target, bool repair = true);

}  // namespace scrapkeep
