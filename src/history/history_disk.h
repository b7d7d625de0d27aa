// The history file and its backup as the save sees them: the platform's side of the save's
// file interface, with the intent records of their appends in one file beside the history,
// overwritten in place by each append and deleted at the orderly end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "history/append_journal.h"
#include "platform/handles.h"

namespace scrapkeep {

class HistoryDisk : public SaveTarget {
 public:
  // The history: path is resolved through symbolic links; the intent records lie beside the
  // final file. With keepTorn a torn tail cut off at load goes to a file of its own (TornFile).
  HistoryDisk(const std::wstring& path, bool keepTorn);
  // The backup of the history at historyPath: its records lie in the history's intent file.
  HistoryDisk(const std::wstring& backupPath, const std::wstring& historyPath);

  const std::wstring& Path() const { return path_; }
  const std::wstring& IntentPath() const { return intent_; }
  // Where KeepAside put the bytes, or empty.
  const std::wstring& TornFile() const { return torn_; }

  bool State(FileState& out) override;
  bool Clocks(SystemClocks& out) override;
  unsigned long Read(std::uint64_t offset, std::size_t size, std::string& out) override;
  unsigned long Append(const FileState& expected, std::string_view bytes,
                       FileState& after) override;
  unsigned long Truncate(std::uint64_t size) override;
  unsigned long Replace(std::string_view bytes, const KnownFile* was,
                        ReplaceOutcome& out) override;
  // Where the last Replace kept another program's version, or empty.
  const std::wstring& OtherKept() const { return otherKept_; }
  unsigned long WriteIntent(std::uint64_t at, std::string_view bytes, bool flush) override;
  unsigned long FlushIntent() override;
  bool ReadIntent(std::string& out) override;
  void ClearIntent() override;
  unsigned long ClearIntentDurably() override;
  // Removes this file's records when there are none: at the orderly end, so that nothing is
  // left beside the history once the program has ended.
  void RemoveClearedIntent();
  // Removes this file's records whatever they are: they describe the file as the program left
  // it, and no append of the program's is under way. The intent file goes unless the other
  // file's part holds a record.
  void RemoveIntent();
  unsigned long KeepAside(std::string_view bytes) override;
  std::uint64_t Owner() override;
  std::vector<std::uint32_t> OtherSlots() override;
  bool TakeSlot(std::uint32_t slot) override;
  void LeaveSlot() override;
  bool ReadSlotIntent(std::uint32_t slot, std::string& out) override;

 private:
  // The slot the intent operations work on: another copy's while it is taken, else this copy's.
  std::uint32_t Slot(bool create);
  unsigned long ReplaceWhole(std::string_view bytes, const KnownFile* was, ReplaceOutcome& out);
  // Once the new file is in place: what another program wrote into the old one, now under the
  // name aside, since the program left it as `was`: appended records go on top of the new file
  // (out.theirs), another version stays aside whole (out.keptAside), and nothing goes.
  void PutTheirsOnTop(const std::wstring& aside, const KnownFile& was, ReplaceOutcome& out);
  enum class IntentIs { Missing, Own, Unusable };
  IntentIs OpenIntent(unsigned long access, bool create, FileHandle& file, unsigned long& error);
  unsigned long WriteFrames(std::uint64_t at, std::string_view bytes, bool create, bool flush);
  bool ReadIntentFile(std::string& out);
  bool PartThere();
  bool OtherPartHoldsRecord();
  void VoidHeldRecords();

  std::wstring path_;
  std::wstring intent_;
  IntentPart part_;
  bool keepTorn_;
  std::wstring torn_;
  std::wstring otherKept_;
  // The intent file as written last without a flush, kept open for the flush after the append.
  FileHandle unflushed_;
  // The last look at the intent file found it a plain file held open by another program.
  bool held_ = false;
  // Another copy's slot taken, with the handle that holds its lock.
  std::optional<std::uint32_t> taken_;
  FileHandle takenLock_;
};

// This copy's slots in intent files are let go (their locks dropped): no append of its own is
// under way, and what its slots hold is for whoever starts next to repair. Done at the end of
// the writes, and by a test as a killed process does.
void LetGoOfIntentSlots();

// The intent record beside a file (after its links are followed).
std::wstring IntentPathOf(const std::wstring& path);

// Where a replace moves the file aside while it looks at it: its name with ".old", ".old2", ...
std::wstring SetAsideName(const std::wstring& path, int n);

// A save cut off while it had the file moved aside leaves no file, or the empty one a start
// makes, under its name: the file moved aside goes back there. True when it did.
bool RestoreSetAside(const std::wstring& path);

// Tests: another program's write at a moment of a save, called with the file's path: right
// after an append's bytes are written, once a replace's new file is written, before the old
// one is moved aside, and while the old one is aside, before it is looked at.
enum class SaveMoment { AfterAppend, DuringReplace, WhileAside };
void SetOtherWriterForTesting(
    std::function<void(SaveMoment moment, const std::wstring& path)> write);

// Tests: appends are written in pieces of this many bytes (0: in one piece) with a pause of
// this many milliseconds after each, so that a process killed at a random moment is likely
// to be cut off inside one.
void SetAppendPieceForTesting(std::size_t bytes, unsigned long pauseMs = 0);

}  // namespace scrapkeep
