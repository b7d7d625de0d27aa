// Saves under the faults a disk can combine: a full disk that fails every write, a power failure
// that tears an unflushed write of the intent file, and edits that keep a record's length.
#include <gtest/gtest.h>

#include <string>

#include "history/append_journal.h"
#include "history/history_buffer.h"
#include "memory_save_target.h"

namespace scrapkeep {
namespace {

using testsupport::Killed;
using testsupport::MemorySaveTarget;
using testsupport::RepairCutsNothing;

SaveResult SaveAsTheWriter(SaveTarget& disk, KnownFile& known, HistoryBuffer& h) {
  const SaveResult result = SaveThrough(disk, known, h.Bytes(), h.ChangedFrom());
  h.ForgetChanges();
  return result;
}

std::string Record(const std::string& text) {
  return "03-07-2024  14:05:09\r\n" + text;
}

// A history saved twice by appends, so that the intent file holds the flushed record that
// covers the file: the next append's record goes unflushed into the other frame.
// With clocks, the records carry the system start they were written in.
struct Covered {
  HistoryBuffer h;
  MemorySaveTarget disk;
  KnownFile known;
  explicit Covered(bool clocks = false) {
    if (clocks) {
      disk.clocks = SystemClocks{1798900000000, 3600000};  // an hour after the system started
    }
    h.Append(Record("one"));
    SaveAsTheWriter(disk, known, h);
    h.Append(Record("two"));
    EXPECT_EQ(SaveAsTheWriter(disk, known, h).way, SaveWay::Appended);
    EXPECT_TRUE(known.covered);
  }
};

// A full disk: the append fails part way, its cut-back fails, and every later replace fails too.
// The record of the torn append stays beside the file all the while, so that the next start
// cuts the torn bytes off instead of loading them as a record.
TEST(JournalFaults, AFullDiskKeepsTheRecordOfATornAppendUntilTheFileIsWhole) {
  const struct {
    const char* name;
    int failedReplaces;  // saves after the failed append whose replace fails
    bool covered;        // the torn append's record was written unflushed beside a covering one
  } cases[] = {
      {"no later save", 0, false},
      {"one later save", 1, false},
      {"three later saves, a capture between them", 3, false},
      {"covered, one later save", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Covered s;
    if (!c.covered) s.known.covered = false;
    const std::string saved = *s.disk.file;
    s.h.Append(Record("three"));
    s.disk.appendFailsAfter = 4;
    s.disk.truncateFails = true;
    EXPECT_EQ(SaveAsTheWriter(s.disk, s.known, s.h).way, SaveWay::Failed);
    for (int i = 0; i < c.failedReplaces; ++i) {
      if (i == 1) s.h.Append(Record("four"));
      s.disk.replaceFails = true;
      EXPECT_EQ(SaveAsTheWriter(s.disk, s.known, s.h).way, SaveWay::Failed);
    }
    ASSERT_EQ(s.disk.file->size(), saved.size() + 4);
    for (const bool powerFails : {false, true}) {
      SCOPED_TRACE(powerFails ? "after a power failure" : "after a kill");
      MemorySaveTarget start = s.disk;
      if (powerFails) start.LosePowerTearing(0);
      const RepairResult repaired = RepairAppend(start);
      EXPECT_EQ(repaired.way, RepairWay::Cut);
      EXPECT_EQ(*start.file, saved) << "the torn bytes are no record";
      ASSERT_EQ(start.keptAside.size(), 1u);
      EXPECT_EQ(start.keptAside[0], s.disk.file->substr(saved.size()));
    }
    // Once the disk has room, the file becomes memory's whole.
    EXPECT_EQ(SaveAsTheWriter(s.disk, s.known, s.h).way, SaveWay::Replaced);
    EXPECT_EQ(*s.disk.file, std::string(s.h.Bytes()));
    EXPECT_TRUE(RepairCutsNothing(s.disk));
  }
}

// A power failure while the record of a covered append is written, not yet flushed, and the
// append has begun: whatever part of that write reached the disk, the covering record or the
// new one is whole, and the start cuts the file back to a record's end.
TEST(JournalFaults, APowerFailureTearingTheUnflushedRecordLeavesAWholeOne) {
  const struct {
    const char* name;
    std::size_t appended;  // bytes of the append that reached the file
    bool oneMore;          // one more covered append first: the record goes to the other frame
  } cases[] = {{"the append torn", 5, false},
               {"the append whole", std::string::npos, false},
               {"the append torn, the other frame", 5, true},
               {"the append whole, the other frame", std::string::npos, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Covered s;
    if (c.oneMore) {
      s.h.Append(Record("two and a half"));
      ASSERT_EQ(SaveAsTheWriter(s.disk, s.known, s.h).way, SaveWay::Appended);
    }
    const std::string saved = *s.disk.file;
    s.h.Append(Record("three, whose append is cut off"));
    s.disk.appendFailsAfter = c.appended;
    s.disk.appendDies = true;
    EXPECT_THROW(SaveAsTheWriter(s.disk, s.known, s.h), Killed);
    const std::string left = *s.disk.file;
    ASSERT_GT(s.disk.PendingBytes(), 0u) << "the new record was written unflushed";
    for (std::size_t torn = 0; torn <= s.disk.PendingBytes(); ++torn) {
      SCOPED_TRACE(torn);
      MemorySaveTarget start = s.disk;
      start.LosePowerTearing(torn);
      const RepairResult repaired = RepairAppend(start);
      ASSERT_TRUE(repaired.way == RepairWay::Cut || repaired.way == RepairWay::Finished)
          << static_cast<int>(repaired.way);
      EXPECT_TRUE(*start.file == saved || *start.file == std::string(s.h.Bytes()))
          << "cut to a record's end";
      const std::string aside = start.keptAside.empty() ? "" : start.keptAside.back();
      EXPECT_EQ(*start.file + aside, left) << "nothing cut is lost";
    }
  }
}

// An edit that keeps a record's length changes no size the save can see; far enough from the
// file's end, its last bytes do not show it either. The save must still write it.
TEST(JournalFaults, AnEditKeepingTheLengthOfTheNewestRecordIsSaved) {
  const std::string body(6000, 'x');  // longer than the tail the save compares
  const struct {
    const char* name;
    bool captureAfter;
  } cases[] = {{"the edit alone", false}, {"the edit, then a capture", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Covered s;
    s.h.Append(Record("a" + body));
    ASSERT_EQ(SaveAsTheWriter(s.disk, s.known, s.h).way, SaveWay::Appended);
    const std::size_t newest = static_cast<std::size_t>(s.h.RecordCount());
    s.h.Replace(newest, Record("b" + body));  // a re-wrap of the same length
    if (c.captureAfter) s.h.Append(Record("later"));
    EXPECT_EQ(SaveAsTheWriter(s.disk, s.known, s.h).way, SaveWay::Replaced);
    EXPECT_EQ(*s.disk.file, std::string(s.h.Bytes()));
    EXPECT_EQ(HistoryBuffer::FromFile(*s.disk.file).Element(newest), Record("b" + body))
        << "the next start loads the edit";
  }
}

// Bytes after the whole append of the newest record. Within the system start the record was
// written in, each append's record reached the system's cache before its bytes, so a kill
// leaves none of the program's there without a newer record: they are another program's, and
// stay. Across a power failure they may be an append whose record was lost: cut as before.
TEST(JournalFaults, BytesPastTheNewestAppendAreCutOnlyWhenTheyCanBeTheProgramsOwn) {
  enum class Then { Killed, PowerFails, ClockSetBack, EarlierForm };
  const struct {
    const char* name;
    bool own;  // an append of the program's follows, killed before its record was flushed
    Then then;
    std::uint64_t waitMs;
    RepairWay way;
  } cases[] = {
      {"another's record, killed, started at once", false, Then::Killed, 0, RepairWay::Outgrown},
      {"another's record, killed, started a week on", false, Then::Killed, 604800000,
       RepairWay::Outgrown},
      {"another's record, the power failed", false, Then::PowerFails, 0, RepairWay::Cut},
      {"another's record, the clock set back an hour", false, Then::ClockSetBack, 0,
       RepairWay::Cut},
      {"another's record beside a record of the earlier form", false, Then::EarlierForm, 0,
       RepairWay::Cut},
      {"the program's own append, killed", true, Then::Killed, 0, RepairWay::Finished},
      {"the program's own append, the power failed", true, Then::PowerFails, 0, RepairWay::Cut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Covered s(true);
    const std::string saved = *s.disk.file;
    if (c.own) {
      s.h.Append(Record("three"));
      s.disk.appendFailsAfter = std::string::npos;  // whole, then killed before the flush
      s.disk.appendDies = true;
      EXPECT_THROW(SaveAsTheWriter(s.disk, s.known, s.h), Killed);
    } else {
      s.disk.WriteByOther(saved + "\r\n-.-.-.-. appended by another");
    }
    const std::string left = *s.disk.file;
    MemorySaveTarget start = s.disk;
    start.Wait(c.waitMs);
    switch (c.then) {
      case Then::Killed:
        break;
      case Then::PowerFails:
        start.LosePowerTearing(0);
        start.Restart(60000);
        break;
      case Then::ClockSetBack:
        start.clocks->now -= 3600000;
        break;
      case Then::EarlierForm: {
        std::optional<AppendIntent> intent = ParseIntent(start.Record());
        ASSERT_TRUE(intent && intent->boot);
        intent->boot = intent->uptime = 0;
        start.SetIntentRecord(FormatIntent(*intent));
        break;
      }
    }
    EXPECT_EQ(RepairAppend(start).way, c.way);
    EXPECT_FALSE(start.HasRecord());
    if (c.way == RepairWay::Cut) {
      EXPECT_EQ(*start.file, saved);
      ASSERT_EQ(start.keptAside.size(), 1u);
      EXPECT_EQ(start.keptAside[0], left.substr(saved.size()));
    } else {
      EXPECT_EQ(*start.file, left) << "nothing cut";
      EXPECT_TRUE(start.keptAside.empty());
    }
  }
}

}  // namespace
}  // namespace scrapkeep
