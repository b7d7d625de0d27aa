// Two copies of the program sharing one history and one intent file (two machines on a network
// share, two Wine prefixes), each with its slot of intent records: a save or a start repairs
// what a copy that has ended left cut off, waits for a copy that runs and is inside an append,
// and clears only its own records.
#include "history/append_journal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "history/history_buffer.h"

namespace scrapkeep {
namespace {

// The disk both copies see: the history, the intent file of both slots, and which copies run
// (hold their slot's lock).
struct SharedDisk {
  std::string file;
  std::uint64_t clock = 1;
  std::string intent;
  bool live[2] = {true, true};
  std::vector<std::string> torn;
};

// Thrown where a copy's append stops: the copy goes on no further.
struct Stopped {};

// One copy's view of the shared disk; slot 0 or 1.
class CopyOnDisk : public SaveTarget {
 public:
  CopyOnDisk(SharedDisk& disk, std::uint32_t slot) : d_(disk), own_(slot) {}

  // The bytes of the slot's history part, as the other copy or a test reads them.
  std::string Part(std::uint32_t slot) const {
    const std::size_t at = static_cast<std::size_t>(IntentSlotOffset(slot));
    return at < d_.intent.size() ? d_.intent.substr(at, IntentFileBytes) : std::string();
  }
  // The append the copy makes stops after this many bytes (the copy inside it, or killed).
  std::optional<std::size_t> stopAfter;
  // The file is deleted right before the append (by a program that puts it back later).
  bool goneAtAppend = false;

  bool State(FileState& out) override {
    out = {d_.file.size(), d_.clock};
    return true;
  }
  unsigned long Read(std::uint64_t offset, std::size_t size, std::string& out) override {
    if (offset + size > d_.file.size()) return 38;
    out = d_.file.substr(static_cast<std::size_t>(offset), size);
    return 0;
  }
  unsigned long Append(const FileState& expected, std::string_view bytes,
                       FileState& after) override {
    if (goneAtAppend) {
      goneAtAppend = false;
      d_.file.clear();
      ++d_.clock;
      return 2;  // ERROR_FILE_NOT_FOUND
    }
    if (FileState{d_.file.size(), d_.clock} != expected) return FileChangedByOther;
    ++d_.clock;
    d_.file.append(bytes.substr(0, stopAfter.value_or(bytes.size())));
    after = {d_.file.size(), d_.clock};
    if (stopAfter) throw Stopped{};  // the copy is still inside, or killed there
    return 0;
  }
  unsigned long Truncate(std::uint64_t size) override {
    d_.file.resize(static_cast<std::size_t>(size));
    ++d_.clock;
    return 0;
  }
  unsigned long Replace(std::string_view bytes, const KnownFile*, ReplaceOutcome& out) override {
    d_.file = std::string(bytes);
    ++d_.clock;
    out = ReplaceOutcome{};
    out.placed = {d_.file.size(), d_.clock};
    return 0;
  }
  unsigned long WriteIntent(std::uint64_t at, std::string_view bytes, bool) override {
    const std::size_t from = static_cast<std::size_t>(IntentSlotOffset(Slot()) + at);
    if (d_.intent.size() < from + bytes.size()) d_.intent.resize(from + bytes.size(), '\0');
    d_.intent.replace(from, bytes.size(), bytes);
    return 0;
  }
  unsigned long FlushIntent() override { return 0; }
  bool ReadIntent(std::string& out) override {
    out = Part(Slot());
    return !out.empty();
  }
  void ClearIntent() override {
    if (!Part(Slot()).empty()) WriteIntent(0, ClearedIntentFile(), false);
  }
  unsigned long ClearIntentDurably() override {
    ClearIntent();
    return 0;
  }
  unsigned long KeepAside(std::string_view bytes) override {
    d_.torn.emplace_back(bytes);
    return 0;
  }
  std::uint64_t Owner() override { return 0xa0 + own_; }
  std::vector<std::uint32_t> OtherSlots() override {
    const std::uint32_t other = 1 - own_;
    if (Part(other).find_first_not_of('\0') == std::string::npos) return {};
    return {other};
  }
  bool TakeSlot(std::uint32_t slot) override {
    if (d_.live[slot]) return false;
    taken_ = slot;
    return true;
  }
  void LeaveSlot() override { taken_.reset(); }
  bool ReadSlotIntent(std::uint32_t slot, std::string& out) override {
    out = Part(slot);
    return !out.empty();
  }

 private:
  std::uint32_t Slot() const { return taken_ ? *taken_ : own_; }
  SharedDisk& d_;
  std::uint32_t own_;
  std::optional<std::uint32_t> taken_;
};

// A record as the file holds it, without its separator.
std::string Record(const std::string& content) {
  return "03-07-2024  14:05:09" + std::string(66, '-') + "\r\n" + content;
}

std::string Records(const std::vector<std::string>& contents) {
  std::string out;
  for (const std::string& c : contents) out += "\r\n-.-.-.-. " + Record(c);
  return out;
}

// One copy: its history in memory and what it knows of the file, saved as the writer does.
struct Copy {
  Copy(SharedDisk& disk, std::uint32_t slot) : target(disk, slot) {}
  void Load(const SharedDisk& disk) {
    h = HistoryBuffer::FromFile(disk.file);
    h.ForgetChanges();
    known = KnownFile{};
    known.valid = true;
    known.state = {disk.file.size(), disk.clock};
    known.tail = disk.file.substr(disk.file.size() - std::min<std::size_t>(disk.file.size(),
                                                                          TailCheckBytes));
  }
  SaveResult Capture(const std::string& content) {
    h.Append(Record(content));
    SaveResult result;
    try {
      result = SaveThrough(target, known, h.Bytes(), h.ChangedFrom());
    } catch (const Stopped&) {
    }
    h.ForgetChanges();
    return result;
  }
  CopyOnDisk target;
  HistoryBuffer h;
  KnownFile known;
};

TEST(OtherCopies, EachCopyClearsOnlyItsOwnRecordsAndRepairsOnlyWhatAnEndedCopyLeft) {
  const std::string big(5000, 'b');
  const struct {
    const char* name;
    bool bStops;       // B's append stops part way (else B appends whole)
    bool bLives;       // B still runs when A saves
    SaveWay aSaves;    // A's capture after B's append
    bool cut;          // B's bytes are cut back and kept aside
    bool bRecordStays; // B's record is still in its slot after A's save
  } cases[] = {
      {"B's append whole, B runs", false, true, SaveWay::ChangedByOther, false, true},
      {"B's append whole, B ended", false, false, SaveWay::ChangedByOther, false, false},
      {"B inside its append", true, true, SaveWay::OtherCopyAppending, false, true},
      {"B killed inside its append", true, false, SaveWay::Appended, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SharedDisk disk;
    disk.file = Records({"one", "two"});
    Copy a(disk, 0), b(disk, 1);
    a.Load(disk);
    b.Load(disk);
    // Both copies have appended once: each slot holds the record of its last append.
    ASSERT_EQ(a.Capture("a1").way, SaveWay::Appended);
    b.Load(disk);
    ASSERT_EQ(b.Capture("b1").way, SaveWay::Appended);
    a.Load(disk);
    const std::string fileBefore = disk.file;
    if (c.bStops) b.target.stopAfter = 1200;
    b.Capture("BIGB-HEAD " + big);
    if (c.bStops) {
      ASSERT_EQ(disk.file.size(), fileBefore.size() + 1200);
    }
    disk.live[1] = c.bLives;
    const std::string bRecord = b.target.Part(1);
    std::string newest;
    ASSERT_EQ(NewestIntent(bRecord, newest), FrameKind::Record);

    const SaveResult saved = a.Capture("a2");
    EXPECT_EQ(saved.way, c.aSaves);
    if (c.cut) {
      ASSERT_EQ(disk.torn.size(), 1u);
      EXPECT_EQ(disk.file, std::string(a.h.Bytes())) << "B's fragment gone, A's capture on top";
      EXPECT_EQ(disk.torn[0].substr(0, 11), "\r\n-.-.-.-. ");
      EXPECT_EQ(disk.torn[0].size(), 1200u);
    } else {
      EXPECT_TRUE(disk.torn.empty());
      EXPECT_EQ(disk.file.substr(0, fileBefore.size()), fileBefore) << "nothing of B's cut";
    }
    if (c.aSaves == SaveWay::OtherCopyAppending) {
      EXPECT_EQ(disk.file.size(), fileBefore.size() + 1200) << "nothing written meanwhile";
    }
    EXPECT_EQ(b.target.Part(1) == bRecord, c.bRecordStays);
    if (!c.bRecordStays) {
      EXPECT_EQ(b.target.Part(1).find_first_not_of('\0'), std::string::npos) << "cleared";
    }
    // A's own records describe the file as it is: its next start cuts nothing of either copy.
    disk.live[0] = false;
    disk.live[1] = false;
    CopyOnDisk start(disk, 1);
    const std::string file = disk.file;
    if (c.aSaves != SaveWay::OtherCopyAppending) {
      const OtherCopies others = SettleOtherCopies(start);
      EXPECT_FALSE(others.appending);
      EXPECT_EQ(disk.file, file) << "a start after both cuts nothing";
    }
  }
}

// A copy inside its append is waited for; once it has finished, the save goes on: its records
// are another's, read before the capture goes on top. Killed there instead, the next start (or
// save) of the other copy cuts its bytes back into a file of their own.
TEST(OtherCopies, ACopyInsideItsAppendIsWaitedForAndOneKilledThereIsRepaired) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "finishes");
    SharedDisk disk;
    disk.file = Records({"one"});
    Copy a(disk, 0), b(disk, 1);
    a.Load(disk);
    b.Load(disk);
    const std::string before = disk.file;
    const std::string content = "BIGB-HEAD " + std::string(9000, 'x');
    b.target.stopAfter = 4000;
    b.Capture(content);
    ASSERT_EQ(disk.file.size(), before.size() + 4000);
    // A start of A's meanwhile finds B's append under way: it waits, cuts nothing.
    CopyOnDisk look(disk, 0);
    EXPECT_TRUE(SettleOtherCopies(look).appending);
    EXPECT_TRUE(disk.torn.empty());
    EXPECT_EQ(a.Capture("a1").way, SaveWay::OtherCopyAppending);
    if (killed) {
      disk.live[1] = false;
      const OtherCopies start = SettleOtherCopies(look);
      EXPECT_FALSE(start.appending);
      ASSERT_EQ(start.repairs.size(), 1u);
      EXPECT_EQ(start.repairs[0].way, RepairWay::Cut);
      EXPECT_EQ(disk.file, before);
      ASSERT_EQ(disk.torn.size(), 1u);
      EXPECT_EQ(disk.torn[0].size(), 4000u);
    } else {
      disk.file.append(("\r\n-.-.-.-. " + Record(content)).substr(4000));
      ++disk.clock;
      EXPECT_FALSE(SettleOtherCopies(look).appending);
      const SaveResult saved = a.Capture("a1, once more");
      EXPECT_EQ(saved.way, SaveWay::ChangedByOther) << "B's record is read first";
      EXPECT_EQ(saved.held, before.size());
      EXPECT_TRUE(disk.torn.empty());
    }
  }
}

// A file deleted between the save's look at it and its append (a program that deletes and puts
// it back) fails no save: the file is made anew from memory, as for a file found gone.
TEST(OtherCopies, AFileGoneRightBeforeTheAppendIsMadeAnew) {
  SharedDisk disk;
  disk.file = Records({"one"});
  Copy a(disk, 0);
  a.Load(disk);
  a.target.goneAtAppend = true;
  const SaveResult saved = a.Capture("two");
  EXPECT_EQ(saved.way, SaveWay::Replaced) << saved.error;
  EXPECT_EQ(disk.file, std::string(a.h.Bytes()));
  EXPECT_EQ(a.target.Part(0).find_first_not_of('\0'), std::string::npos) << "no record left";
}

}  // namespace
}  // namespace scrapkeep
