// How a save reaches the disk: the choice between appending the new bytes and replacing the
// file whole, the intent record that makes an append repairable, and the repair at load.
// Pure logic over a small file interface, so that it runs natively against files in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
};

// Written durably beside the file before an append starts, cleared once the append is flushed.
struct AppendIntent {
  std::uint64_t start = 0;         // the file's size before the append
  std::uint64_t length = 0;        // the bytes appended
  std::uint32_t crc = 0;           // of the appended bytes
  std::uint32_t beforeLength = 0;  // how many bytes before start the next field covers
  std::uint32_t beforeCrc = 0;     // of the bytes just before start
  bool operator==(const AppendIntent&) const = default;
};

// Bytes just before an append that its intent records, to tell the program's file from another.
constexpr std::size_t IntentBeforeBytes = 256;

std::string FormatIntent(const AppendIntent& intent);
// Nothing unless the text is exactly what FormatIntent makes.
std::optional<AppendIntent> ParseIntent(std::string_view text);

// The intent file holds one record in a frame of a fixed size, overwritten in place by each
// append, so that an append costs the disk no new file. The frame carries a check of its record,
// so that a frame torn while it was written is told from a whole one; a cleared frame is all
// zero bytes.
constexpr std::size_t IntentFrameBytes = 512;
std::string FrameIntent(std::string_view record);
std::string ClearedIntentFrame();
enum class FrameKind { Cleared, Record, Other };
// The record of a whole frame, in `record`; Other for anything that is neither.
FrameKind UnframeIntent(std::string_view frame, std::string& record);

// What SaveTarget::Append returns when the file is no longer as it was told:
// another program wrote the file since it was looked at. (Bit 29 marks the program's own code.)
constexpr unsigned long FileChangedByOther = 0x20000001ul;

// A file and the intent record beside it. Errors are system error codes, 0 for success.
class SaveTarget {
 public:
  virtual ~SaveTarget() = default;
  // False when the file is missing or cannot be looked at.
  virtual bool State(FileState& out) = 0;
  virtual unsigned long Read(std::uint64_t offset, std::size_t size, std::string& out) = 0;
  // Writes the bytes at the end of the file, which must still be as `expected` says, and
  // flushes them; touches nothing and returns FileChangedByOther when it is not.
  virtual unsigned long Append(const FileState& expected, std::string_view bytes) = 0;
  virtual unsigned long Truncate(std::uint64_t size) = 0;
  // Replaces the file whole in one step: it holds either its old bytes or all the new ones.
  virtual unsigned long Replace(std::string_view bytes) = 0;
  // Writes the intent record and flushes it.
  virtual unsigned long WriteIntent(std::string_view record) = 0;
  // False when there is none.
  virtual bool ReadIntent(std::string& out) = 0;
  // Clears the record without waiting for the disk: a clear lost to a power failure leaves the
  // record of an append that is whole, which the repair at load finds finished.
  virtual void ClearIntent() = 0;
  // Clears the record and flushes the clear: before a replace, which would leave a record lost
  // in that way beside bytes it does not describe.
  virtual unsigned long ClearIntentDurably() = 0;
  // Keeps bytes cut from the file in a file of their own.
  virtual unsigned long KeepAside(std::string_view bytes) = 0;
};

enum class SaveWay { Failed, Unchanged, Appended, Replaced };

struct SaveResult {
  SaveWay way = SaveWay::Failed;
  unsigned long error = 0;
};

// Brings the file to exactly `bytes`. It appends when known says what the file held, nothing
// below changedFrom has changed since, and the file's state and last bytes are as known; or,
// when known is not valid and no intent lies beside the file, when the file read back holds
// exactly the first bytes of `bytes`. Otherwise it replaces the file whole. known becomes the
// file's state after the save, or not valid when the save failed.
SaveResult SaveThrough(SaveTarget& target, KnownFile& known, std::string_view bytes,
                       std::size_t changedFrom);

enum class RepairWay {
  NoIntent,  // nothing to repair
  Dropped,   // an intent that does not fit the file: the file is left as it is
  Finished,  // the append was complete: only its record went
  Cut,       // the file ended inside the append: cut back to where it began
  Failed,    // the torn tail could not be cut off
};

struct RepairResult {
  RepairWay way = RepairWay::NoIntent;
  unsigned long error = 0;      // of keeping the torn bytes aside, or of cutting them off
  std::uint64_t keepUpTo = 0;   // for Cut and Failed: the bytes that are the saved history
  std::uint64_t tornBytes = 0;  // for Cut and Failed: the bytes after them
};

// Looks for an unfinished append at load and repairs the file.
RepairResult RepairAppend(SaveTarget& target);

}  // namespace scrapkeep
