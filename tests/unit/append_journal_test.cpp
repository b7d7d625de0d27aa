// Saves that append or replace, the intent record of an append, and the repair of a cut-off
// append at load, over a file in memory.
#include "history/append_journal.h"

#include <gtest/gtest.h>

#include <random>

#include "history/history_buffer.h"
#include "memory_save_target.h"
#include "save_sequence.h"

namespace scrapkeep {
namespace {

// Saves the history as the writer does: what changed is counted afresh from the save on.
SaveResult SaveAsTheWriter(SaveTarget& disk, KnownFile& known, HistoryBuffer& h) {
  const SaveResult result = SaveThrough(disk, known, h.Bytes(), h.ChangedFrom());
  h.ForgetChanges();
  return result;
}

using testsupport::MemorySaveTarget;
using testsupport::RepairCutsNothing;

const AppendIntent SomeIntent{12345, 678, 0x1a2b3c4du, 256, 0xdeadbeefu};

TEST(AppendIntentRecord, ReadsBackWhatItWritesAndNothingElse) {
  const std::string good = FormatIntent(SomeIntent);
  EXPECT_EQ(
      good,
      "Scrapkeep append\r\nstart 12345\r\nlength 678\r\ncrc 1a2b3c4d\r\nbefore 256 deadbeef\r\n");
  EXPECT_EQ(ParseIntent(good), SomeIntent);
  // A record cut short anywhere is no record: the append never began.
  for (std::size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(ParseIntent(good.substr(0, n))) << n;
  const char* const bad[] = {
      "Scrapkeep append\r\nstart 012345\r\nlength 678\r\ncrc 1a2b3c4d\r\nbefore 256 deadbeef\r\n",
      "Scrapkeep append\r\nstart +12345\r\nlength 678\r\ncrc 1a2b3c4d\r\nbefore 256 deadbeef\r\n",
      "Scrapkeep append\r\nstart 12345\r\nlength 678\r\ncrc 1A2B3C4D\r\nbefore 256 deadbeef\r\n",
      "Scrapkeep append\r\nstart 12345\r\nlength 678\r\ncrc 1a2b3c4d\r\nbefore 256 deadbeef\r\nx",
      "Scrapkeep append\nstart 12345\nlength 678\ncrc 1a2b3c4d\nbefore 256 deadbeef\n",
      "Scrapkeep append\r\nstart 99999999999999999999999\r\nlength 1\r\ncrc 0\r\nbefore 0 0\r\n",
  };
  for (const char* text : bad) EXPECT_FALSE(ParseIntent(text)) << text;
  // The field of the system start follows when it is known.
  AppendIntent marked = SomeIntent;
  marked.seq = 9;
  marked.boot = 1798901802000;
  marked.uptime = 4763610;
  const std::string full = FormatIntent(marked);
  EXPECT_EQ(full.substr(good.size()), "seq 9\r\nboot 1798901802000 4763610\r\n");
  EXPECT_EQ(ParseIntent(full), marked);
  // Cut short inside a line, it is no record; after one, a record of the fields before.
  for (std::size_t n = good.size() + 1; n < full.size(); ++n)
    EXPECT_EQ(ParseIntent(full.substr(0, n)).has_value(), full[n - 1] == '\n') << n;
  AppendIntent bootOnly = SomeIntent;
  bootOnly.boot = bootOnly.uptime = 7;
  EXPECT_EQ(ParseIntent(FormatIntent(bootOnly)), bootOnly);
  EXPECT_FALSE(ParseIntent(good + "boot 1 1\r\nseq 3\r\n")) << "out of order";
  EXPECT_FALSE(ParseIntent(good + "boot 1\r\n"));
}

// The intent file is overwritten in place: a frame of a fixed size that checks its record, so
// that a frame torn while it was overwritten is never read as a record.
TEST(AppendIntentRecord, AFrameGivesBackItsRecordOnlyWhenWhole) {
  const std::string record = FormatIntent(SomeIntent);
  const std::string frame = FrameIntent(record);
  const std::string other = FrameIntent(FormatIntent({12399, 671, 0x1a2b3c4eu, 256, 0xdeadbeeeu}));
  ASSERT_EQ(frame.size(), IntentFrameBytes);
  std::string flipped = frame;
  flipped[20] ^= 1;
  const struct {
    const char* name;
    std::string frame;
    FrameKind kind;
  } cases[] = {
      {"whole", frame, FrameKind::Record},
      {"cleared", ClearedIntentFrame(), FrameKind::Cleared},
      {"first half of one, second of another", frame.substr(0, 40) + other.substr(40),
       FrameKind::Other},
      {"first half of another, second of one", other.substr(0, 40) + frame.substr(40),
       FrameKind::Other},
      {"half cleared", frame.substr(0, 60) + ClearedIntentFrame().substr(60), FrameKind::Other},
      {"a byte changed", flipped, FrameKind::Other},
      {"longer", frame + "x", FrameKind::Other},
      {"a record without a frame", record, FrameKind::Other},
      {"empty", "", FrameKind::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "stale";
    EXPECT_EQ(UnframeIntent(c.frame, out), c.kind);
    EXPECT_EQ(out, c.kind == FrameKind::Record ? record : "");
  }
}

// The intent file's newest whole record holds: a frame torn while it was written leaves the
// other; a file of one frame, as the program wrote it before it kept two, is read as it was.
TEST(AppendIntentRecord, TheNewestWholeRecordOfTheFileHolds) {
  AppendIntent older = SomeIntent, newer = SomeIntent;
  older.seq = 7;
  newer.seq = 8;
  newer.start += 678;
  const std::string olderFrame = FrameIntent(FormatIntent(older));
  const std::string newerFrame = FrameIntent(FormatIntent(newer));
  std::string torn = newerFrame;
  torn.replace(100, 50, std::string(50, 'x'));
  const struct {
    const char* name;
    std::string file;
    FrameKind kind;
    std::string record;
  } cases[] = {
      {"both whole", newerFrame + olderFrame, FrameKind::Record, FormatIntent(newer)},
      {"both whole, the other way", olderFrame + newerFrame, FrameKind::Record,
       FormatIntent(newer)},
      {"the newer torn", torn + olderFrame, FrameKind::Record, FormatIntent(older)},
      {"one record, the other frame cleared", IntentFileWith(older), FrameKind::Record,
       FormatIntent(older)},
      {"one frame of the earlier form", FrameIntent(FormatIntent(SomeIntent)), FrameKind::Record,
       FormatIntent(SomeIntent)},
      {"cleared", ClearedIntentFile(), FrameKind::Cleared, ""},
      {"torn and cleared", torn + ClearedIntentFrame(), FrameKind::Other,
       torn + ClearedIntentFrame()},
      {"another size", olderFrame + "x", FrameKind::Other, olderFrame + "x"},
      {"empty", "", FrameKind::Other, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string record;
    EXPECT_EQ(NewestIntent(c.file, record), c.kind);
    EXPECT_EQ(record, c.record);
  }
}

// The history's intent file holds the backup's records after its own: each file's part.
TEST(AppendIntentRecord, EachFileHasItsPartOfTheIntentFile) {
  const std::string history = IntentFileWith(SomeIntent);
  AppendIntent copied = SomeIntent;
  copied.seq = 3;
  const std::string backup = IntentFileWith(copied);
  const std::string legacy = FrameIntent(FormatIntent(SomeIntent));
  const struct {
    const char* name;
    std::string file;
    std::optional<std::string> history, backup;
  } cases[] = {
      {"both parts", history + backup, history, backup},
      {"the history's alone", history, history, std::nullopt},
      {"one frame of the earlier form", legacy, legacy, std::nullopt},
      {"the backup's after cleared frames", ClearedIntentFile() + backup, ClearedIntentFile(),
       backup},
      {"another size", history + "x", history + "x", history + "x"},
      {"longer than both", history + backup + "x", history + backup + "x", history + backup + "x"},
      {"empty", "", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto part = [&](IntentPart p) -> std::optional<std::string> {
      const std::optional<std::string_view> bytes = IntentPartOf(c.file, p);
      return bytes ? std::optional<std::string>(std::string(*bytes)) : std::nullopt;
    };
    EXPECT_EQ(part(IntentPart::History), c.history);
    EXPECT_EQ(part(IntentPart::Backup), c.backup);
  }
  EXPECT_EQ(IntentPartOffset(IntentPart::History), 0u);
  EXPECT_EQ(IntentPartOffset(IntentPart::Backup), IntentFileBytes);
}

TEST(AppendCrc, IsTheStandardOne) {
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32(""), 0u);
  EXPECT_EQ(Crc32("6789", Crc32("12345")), 0xCBF43926u) << "runs on from a part";
}

// A history saved, then one capture appended to it and the process killed at every byte of
// that append, with the power failing too or not: the next load keeps every saved byte, cuts
// the torn tail off and keeps it. The first append after a rewrite flushes its record before
// it; a later one writes its record beside the flushed one of the append before and flushes it
// after, so that a power failure may leave the record before, which cuts whatever follows it.
TEST(AppendRepair, EveryCutOfAnAppendIsRepairedAtLoad) {
  for (const bool later : {false, true})
    for (const bool powerFails : {false, true}) {
      SCOPED_TRACE(std::string(later ? "an append after an append" : "the first append") +
                   (powerFails ? ", the power failing" : ""));
      HistoryBuffer h = HistoryBuffer::FromFile("preamble");
      for (int i = 0; i < 3; ++i) h.Append("stamp\r\nrecord " + std::to_string(i));
      MemorySaveTarget disk;
      KnownFile known;
      ASSERT_EQ(SaveAsTheWriter(disk, known, h).way, SaveWay::Replaced);
      if (later) {
        h.Append("stamp\r\nan earlier capture");
        ASSERT_EQ(SaveAsTheWriter(disk, known, h).way, SaveWay::Appended);
      }
      const int flushes = disk.intentFlushes;
      const std::string saved = *disk.file;
      h.Append("stamp\r\nthe last capture\r\nof two lines");
      const std::string added(h.Bytes().substr(saved.size()));
      {
        MemorySaveTarget run = disk;
        KnownFile k = known;
        ASSERT_EQ(SaveThrough(run, k, h.Bytes(), h.ChangedFrom()).way, SaveWay::Appended);
        EXPECT_EQ(run.intentFlushes, flushes + 1) << "one flush of the intent file an append";
      }
      for (std::size_t cut = 0; cut <= added.size(); ++cut) {
        SCOPED_TRACE(cut);
        MemorySaveTarget run = disk;
        KnownFile k = known;
        run.appendFailsAfter = cut;
        run.appendDies = true;
        EXPECT_THROW(SaveThrough(run, k, h.Bytes(), h.ChangedFrom()), testsupport::Killed);
        MemorySaveTarget onDisk = run;
        onDisk.LoseUndurableClear();
        ASSERT_TRUE(onDisk.HasRecord()) << "a record is on disk before the first byte";
        if (powerFails) run = onDisk;
        const RepairResult repair = RepairAppend(run);
        EXPECT_FALSE(run.HasRecord());
        // Only the record of the append before is on disk: everything after it is cut.
        const bool recordBefore = later && powerFails;
        if (cut == 0) {
          EXPECT_EQ(repair.way, recordBefore ? RepairWay::Finished : RepairWay::Dropped);
          EXPECT_EQ(*run.file, saved);
        } else if (cut < added.size() || recordBefore) {
          EXPECT_EQ(repair.way, RepairWay::Cut);
          EXPECT_EQ(repair.error, 0u);
          EXPECT_EQ(*run.file, saved);
          ASSERT_EQ(run.keptAside.size(), 1u);
          EXPECT_EQ(run.keptAside[0], added.substr(0, cut));
          EXPECT_EQ(repair.keepUpTo, saved.size());
          EXPECT_EQ(repair.tornBytes, cut);
        } else {
          EXPECT_EQ(repair.way, RepairWay::Finished) << "a whole append is kept";
          EXPECT_EQ(*run.file, std::string(h.Bytes()));
          EXPECT_TRUE(run.keptAside.empty());
        }
      }
    }
}

// A record torn while it was written over the older one in its frame leaves the newest whole
// record: the one of the append before, which cuts what follows it.
TEST(AppendRepair, ATornRecordLeavesTheOneBefore) {
  HistoryBuffer h;
  h.Append("stamp\r\none");
  MemorySaveTarget disk;
  KnownFile known;
  SaveAsTheWriter(disk, known, h);
  for (int i = 0; i < 3; ++i) {
    h.Append("stamp\r\nmore " + std::to_string(i));
    ASSERT_EQ(SaveAsTheWriter(disk, known, h).way, SaveWay::Appended);
  }
  const std::string saved = *disk.file;
  ASSERT_EQ(disk.durableIntent->size(), IntentFileBytes) << "both frames kept";
  h.Append("stamp\r\nthe last");
  // The disk has the newest record's frame half written, and a third of the append.
  MemorySaveTarget run = disk;
  run.appendFailsAfter = 10;
  run.appendDies = true;
  EXPECT_THROW(SaveThrough(run, known, h.Bytes(), h.ChangedFrom()), testsupport::Killed);
  std::string torn = *disk.durableIntent;
  const std::size_t frame = static_cast<std::size_t>(IntentFrameOffset(known.seq));
  torn.replace(frame, IntentFrameBytes / 2, run.intent->substr(frame, IntentFrameBytes / 2));
  run.intent = torn;
  EXPECT_EQ(RepairAppend(run).way, RepairWay::Cut);
  EXPECT_EQ(*run.file, saved);
  ASSERT_EQ(run.keptAside.size(), 1u);
  EXPECT_EQ(run.keptAside[0], std::string(h.Bytes().substr(saved.size(), 10)));
}

// The clear of a finished append's record is not flushed: a power failure can bring the record
// back, and the repair finds that append finished. A replace makes the clear durable first, so
// that no record comes back beside bytes it does not describe.
TEST(AppendRepair, ARecordBroughtBackByALostClearCutsNothing) {
  const struct {
    const char* name;
    void (*edit)(HistoryBuffer&);
    SaveWay way;
  } laters[] = {
      {"nothing after the append", [](HistoryBuffer&) {}, SaveWay::Unchanged},
      {"the appended record replaced by a shorter one",
       [](HistoryBuffer& h) {
         h.Remove(h.RecordCount());
         h.Append("stamp\r\nthr");
       },
       SaveWay::Replaced},
      {"the appended record edited",
       [](HistoryBuffer& h) {
         h.Replace(static_cast<std::size_t>(h.RecordCount()), "stamp\r\nTHREE and");
       },
       SaveWay::Replaced},
  };
  for (const auto& later : laters) {
    SCOPED_TRACE(later.name);
    HistoryBuffer h;
    for (int i = 1; i <= 2; ++i) h.Append("stamp\r\n" + std::to_string(i));
    MemorySaveTarget disk;
    KnownFile known;
    SaveAsTheWriter(disk, known, h);
    h.Append("stamp\r\nthree and more");
    ASSERT_EQ(SaveAsTheWriter(disk, known, h).way, SaveWay::Appended);
    EXPECT_TRUE(disk.HasRecord()) << "kept for the next append";
    later.edit(h);
    EXPECT_EQ(SaveThrough(disk, known, h.Bytes(), h.ChangedFrom()).way, later.way);
    disk.LoseUndurableClear();  // the power fails
    const RepairResult repair = RepairAppend(disk);
    EXPECT_EQ(repair.way,
              later.way == SaveWay::Unchanged ? RepairWay::Finished : RepairWay::NoIntent);
    EXPECT_EQ(*disk.file, std::string(h.Bytes()));
    EXPECT_TRUE(disk.keptAside.empty());
  }
}

// An intent that the file does not bear out belongs to another story: the file is kept as is.
TEST(AppendRepair, AnIntentThatDoesNotFitTheFileIsDropped) {
  const std::string before = "\r\n-.-.-.-. one";
  const std::string added = "\r\n-.-.-.-. two";
  AppendIntent intent{before.size(), added.size(), Crc32(added),
                      static_cast<std::uint32_t>(before.size()), Crc32(before)};
  const struct {
    const char* name;
    std::string file;
    std::string intent;
    RepairWay way;
    std::string cutTo = "\r\n-.-.-.-. one";  // the file after a cut
  } cases[] = {
      {"shorter than the start", before.substr(0, 5), FormatIntent(intent), RepairWay::Dropped},
      {"longer than the append", before + added + "x", FormatIntent(intent), RepairWay::Cut,
       before + added},
      {"longer, and other bytes where the append went", before + "\r\n-.-.-.-. TWO and more",
       FormatIntent(intent), RepairWay::Cut},
      {"other bytes before", "\r\n-.-.-.-. One" + added.substr(0, 4), FormatIntent(intent),
       RepairWay::Dropped},
      {"torn record", before + added.substr(0, 4), FormatIntent(intent).substr(0, 30),
       RepairWay::Dropped},
      {"torn append", before + added.substr(0, 4), FormatIntent(intent), RepairWay::Cut},
      {"garbage where the append went", before + std::string(added.size(), '\0'),
       FormatIntent(intent), RepairWay::Cut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySaveTarget disk;
    disk.file = c.file;
    disk.SetIntentRecord(c.intent);
    EXPECT_EQ(RepairAppend(disk).way, c.way);
    EXPECT_FALSE(disk.HasRecord());
    EXPECT_EQ(*disk.file, c.way == RepairWay::Cut ? c.cutTo : c.file);
    if (c.way == RepairWay::Cut) {
      ASSERT_EQ(disk.keptAside.size(), 1u);
      EXPECT_EQ(c.cutTo + disk.keptAside[0], c.file) << "every byte cut is kept aside";
    }
  }
}

TEST(AppendRepair, ACutThatFailsSaysWhereTheSavedBytesEnd) {
  MemorySaveTarget disk;
  disk.file = "saved" + std::string("torn");
  disk.SetIntentRecord(FormatIntent({5, 9, 0, 5, Crc32("saved")}));
  disk.truncateFails = true;
  const RepairResult repair = RepairAppend(disk);
  EXPECT_EQ(repair.way, RepairWay::Failed);
  EXPECT_NE(repair.error, 0u);
  EXPECT_EQ(repair.keepUpTo, 5u) << "the load reads no further";
  EXPECT_TRUE(disk.HasRecord()) << "kept for the next start";
}

// Torn bytes that cannot be kept anywhere else are not cut: they may be a whole record.
TEST(AppendRepair, ATornTailThatCannotBeKeptAsideStaysInTheFile) {
  MemorySaveTarget disk;
  disk.file = "saved" + std::string("torn");
  const std::string intent = FormatIntent({5, 9, 0, 5, Crc32("saved")});
  disk.SetIntentRecord(intent);
  disk.keepAsideFails = true;
  const RepairResult repair = RepairAppend(disk);
  EXPECT_EQ(repair.way, RepairWay::NotKept);
  EXPECT_EQ(repair.error, 112u);
  EXPECT_EQ(repair.keepUpTo, 5u) << "the load reads no further";
  EXPECT_EQ(repair.tornBytes, 4u);
  EXPECT_EQ(*disk.file, "savedtorn");
  EXPECT_EQ(disk.Record(), intent) << "kept for the next start";
  disk.keepAsideFails = false;
  EXPECT_EQ(RepairAppend(disk).way, RepairWay::Cut);
  EXPECT_EQ(*disk.file, "saved");
  EXPECT_EQ(disk.keptAside, std::vector<std::string>{"torn"});
}

TEST(AppendRepair, AFileThatCannotBeReadKeepsItsIntentForTheNextLoad) {
  MemorySaveTarget disk;
  disk.file = "saved" + std::string("torn");
  const std::string intent = FormatIntent({5, 9, 0, 5, Crc32("saved")});
  disk.SetIntentRecord(intent);
  disk.readFails = true;
  const RepairResult repair = RepairAppend(disk);
  EXPECT_EQ(repair.way, RepairWay::Failed);
  EXPECT_EQ(repair.error, 32u);
  EXPECT_EQ(repair.keepUpTo, 5u);
  EXPECT_EQ(disk.Record(), intent);
  EXPECT_EQ(*disk.file, "savedtorn");
  disk.readFails = false;
  EXPECT_EQ(RepairAppend(disk).way, RepairWay::Cut);
  EXPECT_EQ(*disk.file, "saved");
}

struct Edit {
  const char* name;
  void (*apply)(HistoryBuffer&);
  SaveWay way;
};

// A change is appended only when it is an append; anything else rewrites the file whole.
TEST(AppendDecision, OnlyAppendsAreAppended) {
  const Edit edits[] = {
      {"capture", [](HistoryBuffer& h) { h.Append("stamp\r\nnew"); }, SaveWay::Appended},
      {"two captures",
       [](HistoryBuffer& h) {
         h.Append("a");
         h.Append("b");
       },
       SaveWay::Appended},
      {"nothing", [](HistoryBuffer&) {}, SaveWay::Unchanged},
      {"move the last, which stays", [](HistoryBuffer& h) { h.MoveToEnd(3); }, SaveWay::Unchanged},
      {"replace the last", [](HistoryBuffer& h) { h.Replace(3, "stamp\r\nthree"); },
       SaveWay::Replaced},
      {"replace the preamble", [](HistoryBuffer& h) { h.Replace(0, ""); }, SaveWay::Replaced},
      {"remove the last", [](HistoryBuffer& h) { h.Remove(3); }, SaveWay::Replaced},
      {"remove then capture",
       [](HistoryBuffer& h) {
         h.Remove(3);
         h.Append("stamp\r\n3");
       },
       SaveWay::Replaced},
      {"move the first", [](HistoryBuffer& h) { h.MoveToEnd(1); }, SaveWay::Replaced},
      {"reduce then capture",
       [](HistoryBuffer& h) {
         h.Truncate(2);
         h.Append("stamp\r\n3x");
       },
       SaveWay::Replaced},
      {"reduce to all", [](HistoryBuffer& h) { h.Truncate(3); }, SaveWay::Unchanged},
      {"the same records loaded again",
       [](HistoryBuffer& h) {
         const std::string was(h.Bytes());
         h = HistoryBuffer::FromFile(was);
       },
       SaveWay::Replaced},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.name);
    HistoryBuffer h;
    for (int i = 1; i <= 3; ++i) h.Append("stamp\r\n" + std::to_string(i));
    MemorySaveTarget disk;
    KnownFile known;
    SaveAsTheWriter(disk, known, h);
    e.apply(h);
    EXPECT_EQ(SaveThrough(disk, known, h.Bytes(), h.ChangedFrom()).way, e.way);
    EXPECT_EQ(*disk.file, std::string(h.Bytes()));
    EXPECT_EQ(disk.appends, e.way == SaveWay::Appended ? 1 : 0);
  }
}

// The file's last bytes cannot tell an edit far from the end that keeps the size: only the
// history's own note of what changed can.
TEST(AppendDecision, AnEditFarFromTheEndIsNeverTakenForAnAppend) {
  const Edit edits[] = {
      {"the same length",
       [](HistoryBuffer& h) { h.Replace(1, "stamp\r\nB" + std::string(3000, 'x')); },
       SaveWay::Replaced},
      {"the same length and a capture",
       [](HistoryBuffer& h) {
         h.Replace(1, "stamp\r\nB" + std::string(3000, 'x'));
         h.Append("stamp\r\nnew");
       },
       SaveWay::Replaced},
      {"two records swapped",
       [](HistoryBuffer& h) {
         h.MoveToEnd(1);
         h.MoveToEnd(h.RecordCount() - 1);
         h.MoveToEnd(h.RecordCount() - 1);
         h.MoveToEnd(h.RecordCount() - 1);
       },
       SaveWay::Replaced},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.name);
    HistoryBuffer h;
    for (char c : std::string("ACDE"))
      h.Append("stamp\r\n" + std::string(1, c) + std::string(3000, 'x'));
    MemorySaveTarget disk;
    KnownFile known;
    SaveAsTheWriter(disk, known, h);
    e.apply(h);
    EXPECT_EQ(SaveThrough(disk, known, h.Bytes(), h.ChangedFrom()).way, e.way);
    EXPECT_EQ(*disk.file, std::string(h.Bytes()));
  }
}

// What the program sees of the file decides as much as what memory says: another program's
// version stands, untouched, after a capture or an edit alike, and the records beside it go,
// so that a start after it cuts nothing. A missing file is written from memory.
TEST(AppendDecision, AFileChangedByAnotherProgramIsLeftToIt) {
  const struct {
    const char* name;
    void (*change)(MemorySaveTarget&);
  } changes[] = {
      {"same size, new time",
       [](MemorySaveTarget& d) { d.WriteByOther(std::string(d.file->size(), 'x')); }},
      {"appended to", [](MemorySaveTarget& d) { d.WriteByOther(*d.file + "by hand"); }},
      {"cut", [](MemorySaveTarget& d) { d.WriteByOther(d.file->substr(0, 3)); }},
      {"same size and time, other last bytes", [](MemorySaveTarget& d) { d.file->back() = '!'; }},
  };
  for (const auto& c : changes) {
    for (const bool edit : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (edit ? ", then an edit" : ", then a capture"));
      HistoryBuffer h;
      h.Append("stamp\r\none");
      h.Append("stamp\r\ntwo");
      MemorySaveTarget disk;
      KnownFile known;
      SaveAsTheWriter(disk, known, h);
      const std::uint64_t held = disk.file->size();
      h.Append("stamp\r\nthree");
      SaveAsTheWriter(disk, known, h);
      ASSERT_TRUE(disk.HasRecord());
      c.change(disk);
      const std::string other = *disk.file;
      if (edit)
        h.Remove(1);
      else
        h.Append("stamp\r\nfour");
      const SaveResult result = SaveThrough(disk, known, h.Bytes(), h.ChangedFrom());
      EXPECT_EQ(result.way, SaveWay::ChangedByOther);
      EXPECT_GT(result.held, held);
      EXPECT_EQ(*disk.file, other) << "their version stands";
      EXPECT_FALSE(disk.HasRecord());
      EXPECT_TRUE(RepairCutsNothing(disk));
      EXPECT_FALSE(known.valid);
    }
  }
  HistoryBuffer h;
  h.Append("stamp\r\none");
  MemorySaveTarget disk;
  KnownFile known;
  SaveAsTheWriter(disk, known, h);
  disk.file.reset();
  h.Append("stamp\r\ntwo");
  EXPECT_EQ(SaveThrough(disk, known, h.Bytes(), h.ChangedFrom()).way, SaveWay::Replaced);
  EXPECT_EQ(*disk.file, std::string(h.Bytes()));
}

// A same-length edit more than the compared tail away from the end keeps the size: the time
// tells. One that keeps the time as well as the size is told by the last bytes, also after an
// edit in memory, whose own bytes there differ. Either way, before a capture or a delete.
TEST(AppendDecision, AnEditThatKeepsTheSizeIsToldByTimeOrLastBytes) {
  const struct {
    const char* name;
    void (*change)(MemorySaveTarget&);
  } changes[] = {
      {"far from the end, new time",
       [](MemorySaveTarget& d) { d.WriteByOther("X" + d.file->substr(1)); }},
      {"the last byte, same time", [](MemorySaveTarget& d) { d.file->back() = 'X'; }},
  };
  for (const auto& c : changes) {
    for (const bool edit : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (edit ? ", then a delete" : ", then a capture"));
      HistoryBuffer h;
      h.Append("stamp\r\n" + std::string(3 * TailCheckBytes, 'a'));
      h.Append("stamp\r\nlast");
      MemorySaveTarget disk;
      KnownFile known;
      SaveAsTheWriter(disk, known, h);
      c.change(disk);
      const std::string other = *disk.file;
      if (edit)
        h.Remove(1);
      else
        h.Append("stamp\r\nnew");
      EXPECT_EQ(SaveThrough(disk, known, h.Bytes(), h.ChangedFrom()).way, SaveWay::ChangedByOther);
      EXPECT_EQ(*disk.file, other);
    }
  }
}

// Another program writes the file in the moment between the save's look and its append:
// nothing of theirs is cut or written over, and the record written for the append goes.
TEST(AppendDecision, AFileWrittenJustBeforeTheAppendIsLeftToIt) {
  const std::string others[] = {"", "shorter", std::string(500, 'o')};
  for (const std::string& other : others) {
    SCOPED_TRACE(other.size());
    HistoryBuffer h;
    h.Append("stamp\r\n" + std::string(100, 'a'));
    MemorySaveTarget disk;
    KnownFile known;
    SaveAsTheWriter(disk, known, h);
    const std::uint64_t held = disk.file->size();
    h.Append("stamp\r\ntwo");
    disk.otherWritesFirst = other;
    const SaveResult result = SaveThrough(disk, known, h.Bytes(), h.ChangedFrom());
    EXPECT_EQ(result.way, SaveWay::ChangedByOther);
    EXPECT_EQ(result.held, held);
    EXPECT_EQ(*disk.file, other);
    EXPECT_FALSE(disk.HasRecord());
    EXPECT_FALSE(known.valid);
  }
}

// What can be made on top of another program's version: whole records appended after what the
// file held, with nothing below it changed.
TEST(AppendDecision, OnlyAppendedRecordsGoOnTopOfAnotherProgramsFile) {
  HistoryBuffer h;
  h.Append("stamp\r\none");
  const std::size_t held = h.Bytes().size();
  h.ForgetChanges();
  h.Append("stamp\r\ntwo");
  h.Append("stamp\r\nthree");
  const std::string added(h.Bytes().substr(held));
  const struct {
    const char* name;
    std::size_t changedFrom;
    std::uint64_t held;
    std::optional<std::string> onTop;
  } cases[] = {
      {"captures", h.ChangedFrom(), held, added},
      {"nothing", HistoryBuffer::NothingChanged, h.Bytes().size(), std::string()},
      {"an edit below", held - 1, held, std::nullopt},
      {"not at a record's start", h.ChangedFrom(), held + 1, std::nullopt},
      {"more than memory holds", HistoryBuffer::NothingChanged, h.Bytes().size() + 1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string_view> got = ChangeOnTop(h.Bytes(), c.held, c.changedFrom);
    EXPECT_EQ(got.has_value(), c.onTop.has_value());
    if (got && c.onTop) {
      EXPECT_EQ(std::string(*got), *c.onTop);
    }
  }
}

// After a failed append the file is no longer vouched for: the next save reads it back and
// appends when the cut-back left it as saved, and rewrites it whole when the cut-back failed
// too and the intent still lies beside it.
TEST(AppendDecision, AFailedAppendIsCutBackAndTheNextSaveReadsItBack) {
  for (const bool cutFails : {false, true}) {
    SCOPED_TRACE(cutFails);
    HistoryBuffer h;
    h.Append("stamp\r\none");
    MemorySaveTarget disk;
    KnownFile known;
    SaveAsTheWriter(disk, known, h);
    const std::string old = *disk.file;
    h.Append("stamp\r\ntwo");
    disk.appendFailsAfter = 4;
    disk.truncateFails = cutFails;
    const SaveResult failed = SaveThrough(disk, known, h.Bytes(), h.ChangedFrom());
    h.ForgetChanges();
    EXPECT_EQ(failed.way, SaveWay::Failed);
    EXPECT_EQ(failed.error, 112u) << "the write's own error is reported";
    EXPECT_FALSE(known.valid);
    if (!cutFails) {
      EXPECT_EQ(*disk.file, old) << "cut back at once";
      EXPECT_FALSE(disk.HasRecord());
    } else {
      EXPECT_TRUE(disk.HasRecord()) << "kept for the next load";
    }
    EXPECT_EQ(SaveThrough(disk, known, h.Bytes(), h.ChangedFrom()).way,
              cutFails ? SaveWay::Replaced : SaveWay::Appended);
    EXPECT_EQ(*disk.file, std::string(h.Bytes()));
    EXPECT_TRUE(RepairCutsNothing(disk));
  }
}

// A file the program cannot vouch for (the backup at the first save of a session, the file
// after a failed save) is read back; it is appended to only when it holds exactly the first
// bytes of memory's, and replaced whole after any difference, however small or far in.
TEST(AppendDecision, AnUnknownFileThatHoldsAPrefixOfMemoryIsAppendedTo) {
  std::string memory;
  for (int i = 0; memory.size() < (3u << 20); ++i)
    memory += "\r\n-.-.-.-.\r\nstamp\r\nrecord " + std::to_string(i);
  const std::size_t held = memory.size() - 100;  // more than two pieces read
  const auto changed = [&](std::size_t at) {
    std::string file = memory.substr(0, held);
    file[at] ^= 1;
    return file;
  };
  const struct {
    const char* name;
    std::optional<std::string> file;
    bool readFails = false;
    bool intent = false;
    SaveWay way;
  } cases[] = {
      {"a prefix", memory.substr(0, held), false, false, SaveWay::Appended},
      {"a prefix within the first piece", memory.substr(0, 1000), false, false, SaveWay::Appended},
      {"empty", std::string(), false, false, SaveWay::Appended},
      {"all of it", memory, false, false, SaveWay::Unchanged},
      {"one byte differs at the start", changed(0), false, false, SaveWay::Replaced},
      {"one byte differs in the middle", changed(held / 2 + 12345), false, false,
       SaveWay::Replaced},
      {"one byte differs at its end", changed(held - 1), false, false, SaveWay::Replaced},
      {"longer than memory", memory + "x", false, false, SaveWay::Replaced},
      {"a read that fails", memory.substr(0, held), true, false, SaveWay::Replaced},
      {"an intent beside it", memory.substr(0, held), false, true, SaveWay::Replaced},
      {"missing", std::nullopt, false, false, SaveWay::Replaced},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySaveTarget disk;
    disk.file = c.file;
    disk.readFails = c.readFails;
    if (c.intent) disk.SetIntentRecord(FormatIntent({held - 10, 20, 0, 256, 0}));
    KnownFile known;
    EXPECT_EQ(SaveThrough(disk, known, memory, 0).way, c.way);
    EXPECT_EQ(*disk.file, memory);
    EXPECT_EQ(disk.appends, c.way == SaveWay::Appended ? 1 : 0);
    EXPECT_EQ(disk.replaces, c.way == SaveWay::Replaced ? 1 : 0);
    EXPECT_TRUE(RepairCutsNothing(disk));
    EXPECT_TRUE(known.valid);
    EXPECT_EQ(known.state.size, memory.size());
  }
}

// An append to a file read back is as repairable as any: killed inside it, the next load
// cuts the file back to the bytes it held.
TEST(AppendDecision, AnAppendToAFileReadBackIsRepairable) {
  const std::string memory = "preamble\r\n-.-.-.-.\r\nstamp\r\none\r\n-.-.-.-.\r\nstamp\r\ntwo";
  const std::size_t held = 20;
  MemorySaveTarget disk;
  disk.file = memory.substr(0, held);
  disk.appendFailsAfter = 5;
  disk.appendDies = true;
  KnownFile known;
  EXPECT_THROW(SaveThrough(disk, known, memory, 0), testsupport::Killed);
  ASSERT_TRUE(disk.HasRecord());
  EXPECT_EQ(RepairAppend(disk).way, RepairWay::Cut);
  EXPECT_EQ(*disk.file, memory.substr(0, held));
  ASSERT_EQ(disk.keptAside.size(), 1u);
  EXPECT_EQ(disk.keptAside[0], memory.substr(held, 5));
}

TEST(HistoryIndex, GrowsGeometrically) {
  HistoryBuffer h;
  std::size_t grown = 0, last = h.IndexCapacity();
  for (int i = 0; i < 100000; ++i) {
    h.Append("r");
    if (h.IndexCapacity() != last) ++grown, last = h.IndexCapacity();
  }
  EXPECT_LE(grown, 40u) << "each growth copies the whole index";
}

TEST(HistoryIndex, AReductionDuringASaveLeavesTheSavedBytesAlone) {
  HistoryBuffer h;
  for (int i = 0; i < 5; ++i) h.Append("stamp\r\nrecord " + std::to_string(i));
  const HistorySnapshot writing = h.Snapshot();
  const std::string was(h.Bytes());
  h.Truncate(1);
  h.Append("stamp\r\n" + std::string(200, 'n'));
  h.Replace(1, "x");
  h.MoveToEnd(1);
  EXPECT_EQ(std::string(writing.Data(), writing.Size()), was);
}

// Another program's records, as a script or a logging tool appends them.
std::string TheirRecord(const std::string& content) {
  return "\r\n-.-.-.-. 11-12-2025  08:30:00" + std::string(66, '-') + "\r\n" + content;
}

// A program outside Windows appends with no regard for the share mode: its bytes can land
// right after the program's own append. The program still vouches for its own bytes, and its
// next save finds theirs changed by another, so that they are read and its record goes on top.
TEST(OtherWriter, AnAppendRightAfterTheProgramsOwnIsToldAtTheNextSave) {
  HistoryBuffer h;
  h.Append("stamp\r\none");
  MemorySaveTarget disk;
  KnownFile known;
  SaveAsTheWriter(disk, known, h);
  h.Append("stamp\r\ntwo");
  SaveAsTheWriter(disk, known, h);  // the intent file now covers the file
  h.Append("stamp\r\nthree");
  disk.otherAppendsAfter = TheirRecord("theirs");
  ASSERT_EQ(SaveAsTheWriter(disk, known, h).way, SaveWay::Appended);
  const std::string ours(h.Bytes());
  EXPECT_EQ(*disk.file, ours + TheirRecord("theirs"));
  EXPECT_TRUE(known.valid) << "the program's own bytes are still known";
  h.Append("stamp\r\nfour");
  const SaveResult next = SaveAsTheWriter(disk, known, h);
  ASSERT_EQ(next.way, SaveWay::ChangedByOther);
  EXPECT_EQ(next.held, ours.size());
  EXPECT_EQ(*disk.file, ours + TheirRecord("theirs")) << "theirs stands";
  EXPECT_EQ(ChangeOnTop(h.Bytes(), next.held, h.Bytes().size()),
            std::optional<std::string_view>(std::string_view(h.Bytes()).substr(ours.size())));
}

// An edit's save while another program writes the file: their appended records go on top of
// the edit, nothing set aside; another change of theirs is kept aside whole. Before the save
// (item of the window reading again) or during it (the moment the new file is written).
TEST(OtherWriter, AnEditNeverReplacesWhatAnotherProgramWrote) {
  const struct {
    const char* name;
    bool during;
    std::string (*write)(const std::string& file);
    bool onTop;
  } cases[] = {
      {"appended before the delete", false,
       [](const std::string& f) { return f + TheirRecord("theirs"); }, true},
      {"appended while the delete writes", true,
       [](const std::string& f) { return f + TheirRecord("theirs") + TheirRecord("more"); }, true},
      {"edited while the delete writes", true,
       [](const std::string& f) {
         std::string g = f;
         g.replace(g.find("two"), 3, "TWO");
         return g;
       },
       false},
      {"cut while the delete writes", true,
       [](const std::string& f) { return f.substr(0, f.size() - 2); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryBuffer h;
    for (const char* r : {"one", "two", "three"}) h.Append(std::string("stamp\r\n") + r);
    MemorySaveTarget disk;
    KnownFile known;
    SaveAsTheWriter(disk, known, h);
    const std::string saved(h.Bytes());
    if (c.during)
      disk.otherWritesDuringReplace = c.write;
    else
      disk.WriteByOther(c.write(*disk.file));
    h.Remove(1);
    const std::string ours(h.Bytes());
    const SaveResult result = SaveAsTheWriter(disk, known, h);
    ASSERT_EQ(result.way, SaveWay::ReplacedUnderOther);
    const std::string theirs = c.write(saved);
    if (c.onTop) {
      EXPECT_EQ(*disk.file, ours + theirs.substr(saved.size()));
      EXPECT_EQ(result.other.theirs, theirs.size() - saved.size());
      EXPECT_TRUE(disk.otherVersions.empty());
      EXPECT_EQ(result.held, ours.size()) << "memory's bytes end where theirs begin";
    } else {
      EXPECT_EQ(*disk.file, ours);
      EXPECT_TRUE(result.other.keptAside);
      EXPECT_EQ(disk.otherVersions, std::vector<std::string>{theirs});
    }
    EXPECT_FALSE(disk.HasRecord());
  }
}

// Captures and every kind of edit in random order, each followed by a save, over a file that
// other programs write, whose writes fail and whose process dies.
TEST(AppendSequence, TheFileAlwaysHoldsTheHistoryJoined) {
  testsupport::SequenceCounts total;
  for (unsigned seed = 1; seed <= 200; ++seed) {
    std::mt19937 random(seed);
    const std::string fault = testsupport::RunSaveSequence(
        [&random] { return static_cast<unsigned>(random()); }, 150, &total);
    ASSERT_EQ(fault, "") << "seed " << seed;
  }
  EXPECT_GT(total.appended, 1000);
  EXPECT_GT(total.replaced, 1000);
  EXPECT_GT(total.repaired, 20);
  EXPECT_GT(total.failed, 50);
  EXPECT_GT(total.appendedUnknown, 100) << "files read back and appended to";
}

}  // namespace
}  // namespace scrapkeep
