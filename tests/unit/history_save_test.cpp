// The history's saves on real files: captures appended in place, every other change replacing
// the file whole, the repair of an append cut off, the backup, and the writer thread's order.
#include <gtest/gtest.h>

#include "record_text.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>

#include "capture/clipboard_capture.h"
#include "history/append_journal.h"
#include "history/history_disk.h"
#include "history/history_store.h"
#include "mainwindow/main_window.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "settings/settings_file.h"
#include "test_support.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

const std::wstring Stamp = L"03-07-2024  14:05:09";

// The file's identity: a replacing save makes a new file, an append keeps it.
std::uint64_t FileId(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info{};
  GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  return (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// The records of one file in the history's intent file: the history's own, or the backup's.
std::optional<std::string> IntentPartBytes(const std::wstring& intentFile, IntentPart part) {
  if (!Exists(intentFile)) return std::nullopt;
  const std::string bytes = ReadBytes(intentFile);
  const std::optional<std::string_view> mine = IntentPartOf(bytes, part);
  if (!mine) return std::nullopt;
  return std::string(*mine);
}

// The intent file holds a record of the part's file: of an append under way, cut off, or the
// last one made.
bool HoldsIntentRecord(const std::wstring& intentFile, IntentPart part = IntentPart::History) {
  const std::optional<std::string> mine = IntentPartBytes(intentFile, part);
  std::string record;
  return mine && NewestIntent(*mine, record) != FrameKind::Cleared;
}

// The intent file holds a record of the part's file that a load acts on, read as a load reads
// it: records another holder made the program mark void hold none.
bool LoadFindsIntentRecord(const std::wstring& history, IntentPart part) {
  std::string mine, record;
  const bool read = part == IntentPart::History
                        ? HistoryDisk(history, false).ReadIntent(mine)
                        : HistoryDisk(history + L".bak", history).ReadIntent(mine);
  return read && NewestIntent(mine, record) != FrameKind::Cleared;
}

// The records of a file (the history, or its backup: a name ending in ".bak") hold none a
// load would act on: none, or the record of the append that ended the file as it is. They
// stay beside the history between appends.
bool IntentDescribesFile(const std::wstring& file) {
  const bool backup = file.ends_with(L".bak");
  const std::wstring history = backup ? file.substr(0, file.size() - 4) : file;
  const std::optional<std::string> mine =
      IntentPartBytes(history + L".append", backup ? IntentPart::Backup : IntentPart::History);
  std::string record;
  if (!mine || NewestIntent(*mine, record) == FrameKind::Cleared) return true;
  const std::optional<AppendIntent> intent = ParseIntent(record);
  const std::string bytes = ReadBytes(file);
  return intent && intent->start + intent->length == bytes.size() &&
         Crc32(std::string_view(bytes).substr(static_cast<std::size_t>(intent->start))) ==
             intent->crc;
}

// Holds the writer at the start of each save until released; counts the saves it writes.
class WriterGate {
 public:
  WriterGate() {
    SetHistoryWritePauseForTesting([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      ++entered_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return open_; });
    });
  }
  ~WriterGate() {
    Open();
    WaitForHistoryWrites();
    SetHistoryWritePauseForTesting(nullptr);
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool WaitEntered(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return entered_ >= n; });
  }
  int Entered() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entered_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  bool open_ = false;
};

class Saves : public ::testing::Test {
 protected:
  void SetUp() override { UseEmptyStoreIn(dir, 1000); }
  void TearDown() override {
    WaitForHistoryWrites();
    SetAppendPieceForTesting(0);
    if (window_) {
      MainDialog = nullptr;
      DestroyWindow(window_);
    }
    SetExeFolderForTesting(L"");
  }
  std::wstring File() const { return Settings.HistoryFile; }
  std::string Memory() const { return std::string(History.Bytes()); }
  void Capture(const std::wstring& content) { AppendRecord(MakeRecord(Stamp, content)); }
  // A window for the writer's messages, so that the saves of captures do not wait.
  void UseWindow() {
    window_ = CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    MainDialog = window_;
  }
  TempDir dir;
  HWND window_ = nullptr;
};

TEST_F(Saves, CapturesAppendInPlaceAndEveryOtherChangeReplacesTheFile) {
  Capture(L"one");
  Capture(L"two");
  SaveHistory();
  const struct {
    const char* name;
    void (*change)();
    bool inPlace;
  } changes[] = {
      {"capture", [] { AppendRecord(MakeRecord(Stamp, L"three")); }, true},
      {"two captures",
       [] {
         AppendRecord(MakeRecord(Stamp, L"4"));
         AppendRecord(L"5");
       },
       true},
      {"nothing", [] {}, true},
      {"wrap", [] { History.Replace(2, AnsiFromWide(MakeRecord(Stamp, L"two"))); }, false},
      {"delete", [] { History.Remove(1); }, false},
      {"move", [] { History.MoveToEnd(1); }, false},
      {"capture after a move", [] { AppendRecord(MakeRecord(Stamp, L"six")); }, true},
      {"reduce", [] { History.Truncate(2); }, false},
      {"reduce and capture",
       [] {
         History.Truncate(1);
         AppendRecord(L"x");
       },
       false},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    const std::uint64_t before = FileId(File());
    c.change();
    SaveHistory();
    EXPECT_EQ(ReadBytes(File()), Memory());
    EXPECT_EQ(FileId(File()) == before, c.inPlace);
    EXPECT_TRUE(IntentDescribesFile(File())) << "no intent outlives its append";
    EXPECT_FALSE(Exists(File() + L".new"));
  }
}

// The intent file is made once, for the history and its backup, and overwritten in place by
// each append; the orderly end takes it away, but keeps one whose record the next load must
// repair.
TEST_F(Saves, TheIntentFileIsOverwrittenInPlaceAndGoesAtTheOrderlyEnd) {
  Settings.BackupCount = 2;
  const std::wstring intent = File() + L".append";
  for (int i = 1; i <= 4; ++i) {  // the second backup appends
    Capture(std::to_wstring(i));
    SaveHistory();
  }
  ASSERT_TRUE(Exists(intent));
  const std::uint64_t id = FileId(intent);
  for (int i = 5; i <= 8; ++i) {
    Capture(std::to_wstring(i));
    SaveHistory();
    EXPECT_EQ(FileId(intent), id) << "the same file, not one made anew";
    EXPECT_EQ(ReadBytes(intent).size(), SharedIntentFileBytes);
    EXPECT_TRUE(HoldsIntentRecord(intent)) << "the last append's, for the next";
    EXPECT_TRUE(HoldsIntentRecord(intent, IntentPart::Backup));
    EXPECT_TRUE(IntentDescribesFile(File()));
    EXPECT_TRUE(IntentDescribesFile(File() + L".bak"));
  }
  EXPECT_FALSE(Exists(File() + L".bak.append")) << "the backup's records lie with the history's";
  EXPECT_EQ(ReadBytes(File() + L".bak"), Memory());
  EndHistoryWrites();
  EXPECT_FALSE(Exists(intent));
  EXPECT_EQ(ReadBytes(File()), Memory());
  // A record left by an append that could not be cut back stays for the next load, in either
  // part, and so does the other part's when it has one.
  const std::string record = FrameIntent(FormatIntent({5, 9, 0, 5, Crc32("saved")}));
  WriteBytes(intent, record);
  EndHistoryWrites();
  EXPECT_EQ(ReadBytes(intent), record);
  const std::string backupRecord = ClearedIntentFile() + IntentFileWith({5, 9, 0, 5, 0, 1});
  WriteBytes(intent, backupRecord);
  EndHistoryWrites();
  EXPECT_EQ(ReadBytes(intent), backupRecord);
  WriteBytes(intent, IntentFileWith({5, 9, 0, 5, 0, 1}) + ClearedIntentFile());
  EndHistoryWrites();
  EXPECT_TRUE(HoldsIntentRecord(intent));
  EXPECT_FALSE(HoldsIntentRecord(intent, IntentPart::Backup));
}

// Earlier versions kept the backup's records in a file beside it: a load still repairs an
// append to the backup that was cut off, and the file goes.
TEST_F(Saves, ALoadRepairsTheBackupByTheRecordsBesideIt) {
  const std::string saved = HistoryBytes({"one", "two"});
  const std::string added = HistoryBytes({"one", "two", "three"}).substr(saved.size());
  const std::string before = saved.substr(saved.size() - std::min<std::size_t>(saved.size(), 256));
  WriteBytes(File(), saved + added);
  WriteBytes(File() + L".bak", saved + added.substr(0, 5));
  WriteBytes(File() + L".bak.append",
             IntentFileWith({saved.size(), added.size(), Crc32(added),
                             static_cast<std::uint32_t>(before.size()), Crc32(before), 1}));
  LoadHistory();
  EXPECT_EQ(ReadBytes(File() + L".bak"), saved);
  EXPECT_FALSE(Exists(File() + L".bak.append"));
  EXPECT_EQ(ReadBytes(File()), saved + added);
}

// The copy's slot of intent records is one, whatever form of the file's name leads to it: a
// history missing for a moment (moved aside by a sync tool) names the intent file otherwise,
// and a slot of its own there would make the copy wait for itself.
TEST_F(Saves, TheCopysSlotIsOneForEveryFormOfTheName) {
  for (int i = 1; i <= 2; ++i) {
    Capture(std::to_wstring(i));
    SaveHistory();
  }
  ASSERT_TRUE(HoldsIntentRecord(File() + L".append"));
  ASSERT_TRUE(MoveFileW(File().c_str(), (File() + L".away").c_str()));
  HistoryDisk named(File(), false);
  EXPECT_EQ(named.OtherSlots(), std::vector<std::uint32_t>{}) << named.IntentPath();
  ASSERT_TRUE(MoveFileW((File() + L".away").c_str(), File().c_str()));
  HistoryDisk resolved(File(), false);
  EXPECT_NE(resolved.IntentPath(), named.IntentPath()) << "two forms of the name";
  EXPECT_EQ(resolved.OtherSlots(), std::vector<std::uint32_t>{});
  Capture(L"3");
  SaveHistory();
  EXPECT_EQ(ReadBytes(File()), Memory());
  EXPECT_LE(ReadBytes(File() + L".append").size(), SharedIntentFileBytes) << "one slot";
}

TEST_F(Saves, TheFirstCaptureAfterALoadAppendsToTheFileRead) {
  WriteBytes(File(), HistoryBytes({"one", "two"}));
  LoadHistory();
  const std::uint64_t before = FileId(File());
  Capture(L"three");
  SaveHistory();
  EXPECT_EQ(ReadBytes(File()), HistoryBytes({"one", "two", "three"}));
  EXPECT_EQ(FileId(File()), before);
}

// The records of the program's own appends stay beside the file while it runs; a reload
// (after another program added to the file) is no start after a crash: nothing is cut.
TEST_F(Saves, AReloadKeepsWhatAnotherProgramAddedAfterTheAppends) {
  for (int i = 1; i <= 3; ++i) {
    Capture(std::to_wstring(i));
    SaveHistory();
  }
  ASSERT_TRUE(HoldsIntentRecord(File() + L".append"));
  const std::string added = ReadBytes(File()) + "\r\nadded by hand";
  WriteBytes(File(), added);
  BoxAnswerer none(IDOK);
  LoadHistory();
  EXPECT_EQ(none.LastText(), L"");
  EXPECT_EQ(ReadBytes(File()), added);
  EXPECT_EQ(Memory(), added);
  EXPECT_FALSE(Exists(File() + L".torn"));
  Capture(L"4");
  SaveHistory();
  EXPECT_EQ(ReadBytes(File()), Memory());
}

// Another program writes the file between two captures: the next save reads the file again
// and appends the capture to their version; a file that is gone is written from memory.
TEST_F(Saves, AFileChangedByAnotherProgramGetsTheCaptureOnTop) {
  const char* const others[] = {"", "by hand", "", nullptr};
  for (const char* other : others) {
    SCOPED_TRACE(other ? other : "deleted");
    History.Clear();
    Capture(L"one");
    SaveHistory();
    const std::string mine = ReadBytes(File());
    if (other)
      WriteBytes(File(),
                 std::string(other) == "" ? mine.substr(0, mine.size() - 1) + "!" : mine + other);
    else
      DeleteFileW(File().c_str());
    const std::string theirs = other ? ReadBytes(File()) : std::string();
    Capture(L"two");
    SaveHistory();
    EXPECT_EQ(ReadBytes(File()), Memory());
    EXPECT_EQ(Memory().substr(0, theirs.size()), theirs);
    EXPECT_EQ(RecordContent(RecordText(RecordCount())), L"two");
  }
}

// A capture's save killed at every byte of its append: the next load keeps every saved record,
// cuts the torn tail off, keeps it in a file of its own and says where.
TEST_F(Saves, EveryCutOfTheLastAppendIsRepairedAtLoad) {
  Capture(L"one");
  Capture(L"two");
  SaveHistory();
  const std::string saved = ReadBytes(File());
  const std::vector<std::wstring> kept = HistoryElements();
  Capture(L"cut off");
  const std::string added = Memory().substr(saved.size());
  const std::string before = saved.substr(saved.size() - std::min<std::size_t>(saved.size(), 256));
  const std::string intent =
      FormatIntent({saved.size(), added.size(), Crc32(added),
                    static_cast<std::uint32_t>(before.size()), Crc32(before)});
  for (std::size_t cut = 1; cut < added.size(); ++cut) {
    SCOPED_TRACE(cut);
    EndHistoryWrites();  // what follows is what an earlier run left
    WriteBytes(File(), saved + added.substr(0, cut));
    WriteBytes(File() + L".append", intent);
    BoxAnswerer told(IDOK);
    LoadHistory();
    ASSERT_TRUE(told.WaitForBox());
    EXPECT_EQ(told.LastCaption(), L"Scrapkeep");
    EXPECT_NE(told.LastText().find(L"was cut off"), std::wstring::npos) << told.LastText();
    EXPECT_NE(told.LastText().find(L"\r\n" + File() + L".torn"), std::wstring::npos)
        << told.LastText();
    EXPECT_EQ(HistoryElements(), kept);
    EXPECT_EQ(ReadBytes(File()), saved);
    EXPECT_EQ(ReadBytes(File() + L".torn"), added.substr(0, cut));
    EXPECT_FALSE(HoldsIntentRecord(File() + L".append"));
    DeleteFileW((File() + L".torn").c_str());
  }
  // Whole, or never begun: nothing to tell.
  for (const std::string& file : {saved + added, saved}) {
    EndHistoryWrites();
    WriteBytes(File(), file);
    WriteBytes(File() + L".append", intent);
    BoxAnswerer none(IDOK);
    LoadHistory();
    EXPECT_EQ(none.LastText(), L"") << "set before a box can close";
    EXPECT_EQ(ReadBytes(File()), file);
    EXPECT_FALSE(HoldsIntentRecord(File() + L".append"));
    EXPECT_FALSE(Exists(File() + L".torn"));
  }
}

TEST_F(Saves, AShortAppendIsCutBackAtOnceAndReported) {
  if (GetFileAttributesW(L"Q:\\") == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no drive Q:";
  TempDir q(L"Q:\\");
  SetText(Settings.HistoryFile, q.File(L"history.txt"));
  Capture(L"old record");
  SaveHistory();
  const std::string old = ReadBytes(File());
  const std::uint64_t id = FileId(File());
  Capture(std::wstring(200000, L'x'));
  {
    BoxAnswerer answer(IDOK);
    SaveHistory();
    ASSERT_TRUE(answer.WaitForBox());
    EXPECT_NE(answer.LastText().find(L"Untrapped Error #61 (Disk full)"), std::wstring::npos)
        << answer.LastText();
    EXPECT_NE(answer.LastText().find(L"SAVEHIST"), std::wstring::npos);
  }
  EXPECT_EQ(FileId(File()), id) << "it was an append";
  EXPECT_EQ(ReadBytes(File()), old) << "cut back to what was saved";
  EXPECT_FALSE(HoldsIntentRecord(File() + L".append"));
}

// With BackupCount 3 the backup follows at 3, 6, 9, 12 records, by appending while only
// captures came between, and whole after any other change; it always equals the file once
// made. The history's saves between, appends or a rewrite, leave the backup's records be.
TEST_F(Saves, EachDueBackupEqualsTheFile) {
  Settings.BackupCount = 3;
  const std::wstring backup = File() + L".bak";
  std::uint64_t backupId = 0;
  for (int i = 1; i <= 12; ++i) {
    SCOPED_TRACE(i);
    Capture(std::to_wstring(i));
    if (i == 5 || i == 11) History.Replace(2, AnsiFromWide(MakeRecord(Stamp, L"changed")));
    SaveHistory();
    EXPECT_TRUE(IntentDescribesFile(File()));
    EXPECT_TRUE(IntentDescribesFile(backup));
    if (i == 10 || i == 11) {
      EXPECT_TRUE(HoldsIntentRecord(File() + L".append", IntentPart::Backup))
          << "the record of the backup's last append, for its next";
    }
    if (i % 3) continue;
    EXPECT_EQ(ReadBytes(backup), ReadBytes(File()));
    EXPECT_FALSE(Exists(backup + L".new"));
    EXPECT_TRUE(IntentDescribesFile(backup));
    if (i == 6 || i == 12) {
      EXPECT_NE(FileId(backup), backupId) << "a change but an append: made whole";
    }
    if (i == 9) {
      EXPECT_EQ(FileId(backup), backupId) << "only captures: appended";
    }
    backupId = FileId(backup);
  }
  // A backup changed by someone else is made whole again.
  WriteBytes(backup, "not a copy");
  for (int i = 10; i <= 12; ++i) {
    Capture(std::to_wstring(i));
    SaveHistory();
  }
  EXPECT_EQ(ReadBytes(backup), ReadBytes(File()));
}

// After a start the writer does not know the backup: the first backup due reads it back and
// appends to it when it holds the first bytes of the history (the file stays the same file),
// and makes it whole after any difference.
TEST_F(Saves, TheFirstBackupAfterAStartAppendsToABackupThatStillFits) {
  Settings.BackupCount = 3;
  const std::wstring backup = File() + L".bak";
  const struct {
    const char* name;
    void (*spoil)(std::string&);
    bool appended;
  } cases[] = {
      {"as the last backup left it", [](std::string&) {}, true},
      {"one byte changed", [](std::string& b) { b[b.size() / 2] ^= 1; }, false},
      {"its last byte changed", [](std::string& b) { b.back() ^= 1; }, false},
      {"longer than the history", [](std::string& b) { b += std::string(4096, 'x'); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    History.Clear();
    DeleteFileW(File().c_str());
    DeleteFileW(backup.c_str());
    for (int i = 1; i <= 3; ++i) {
      Capture(std::to_wstring(i));
      SaveHistory();
    }
    std::string bytes = ReadBytes(backup);
    ASSERT_EQ(bytes, ReadBytes(File()));
    c.spoil(bytes);
    if (bytes != ReadBytes(backup)) WriteBytes(backup, bytes);
    const std::uint64_t id = FileId(backup);
    LoadHistory();  // a start
    for (int i = 4; i <= 6; ++i) {
      Capture(std::to_wstring(i));
      SaveHistory();
    }
    EXPECT_EQ(ReadBytes(backup), ReadBytes(File()));
    EXPECT_EQ(ReadBytes(File()), Memory());
    EXPECT_EQ(FileId(backup) == id, c.appended) << "appended to, not made anew";
    EXPECT_TRUE(IntentDescribesFile(backup));
    EXPECT_FALSE(Exists(backup + L".new"));
  }
}

// Two captures' saves wait while the writer writes the first: the newer one is written, and
// the backup that fell due on the older one is made with it.
TEST_F(Saves, WaitingSavesKeepTheNewestAndEveryDueBackup) {
  UseWindow();
  Settings.BackupCount = 2;
  const std::wstring backup = File() + L".bak";
  Capture(L"one");
  {
    WriterGate gate;
    SaveHistoryLater();
    ASSERT_TRUE(gate.WaitEntered(1));
    Capture(L"two");
    SaveHistoryLater();  // due: 2 records
    Capture(L"three");
    SaveHistoryLater();  // not due, and takes the place of the one before
    gate.Open();
    WaitForHistoryWrites();
    EXPECT_EQ(gate.Entered(), 2) << "the two waiting saves were written as one";
  }
  EXPECT_EQ(ReadBytes(File()), Memory());
  EXPECT_EQ(ReadBytes(backup), Memory());
}

// An edit while a save runs, then a capture: the capture's save takes the place of the edit's,
// which has not begun, and must write the edit too. The records are long and alike at their
// ends, so that the file's last bytes look the same after the edit.
TEST_F(Saves, AnEditWaitingForTheWriterIsSavedWithTheCaptureThatFollows) {
  const std::wstring tail(6000, L'x');
  const struct {
    const char* name;
    void (*edit)(const std::wstring& tail);
  } edits[] = {
      {"the same length",
       [](const std::wstring& t) {
         History.Replace(1, AnsiFromWide(MakeRecord(Stamp, L"c" + t)));
       }},
      {"longer",
       [](const std::wstring& t) {
         History.Replace(1, AnsiFromWide(MakeRecord(Stamp, L"cc" + t)));
       }},
      {"moved to the end", [](const std::wstring&) { History.MoveToEnd(1); }},
  };
  UseWindow();
  for (const auto& e : edits) {
    SCOPED_TRACE(e.name);
    History.Clear();
    Capture(L"a" + tail);
    SaveHistory();
    {
      WriterGate gate;
      Capture(L"b" + tail);
      SaveHistoryLater();
      ASSERT_TRUE(gate.WaitEntered(1));
      e.edit(tail);
      SaveHistoryLater();
      Capture(L"d" + tail);
      SaveHistoryLater();
      gate.Open();
      WaitForHistoryWrites();
    }
    EXPECT_EQ(ReadBytes(File()), Memory());
  }
}

// A reduction while the writer still writes the records it cuts: the save in progress writes
// the records as they were handed over, the next one the reduced history.
TEST_F(Saves, AReductionDuringASaveChangesNothingItWrites) {
  UseWindow();
  for (int i = 1; i <= 5; ++i) Capture(L"record " + std::to_wstring(i));
  const std::string handed = Memory();
  {
    WriterGate gate;
    SaveHistoryLater();
    ASSERT_TRUE(gate.WaitEntered(1));
    History.Truncate(2);
    Capture(std::wstring(5000, L'n'));
    gate.Open();
    WaitForHistoryWrites();
  }
  EXPECT_EQ(ReadBytes(File()), handed);
  SaveHistory();
  EXPECT_EQ(ReadBytes(File()), Memory());
}

// Whatever the window's thread does with the file waits for the save in progress: it ends only
// after the writer was let go, and the file then holds what memory holds.
TEST_F(Saves, TheWindowsThreadWaitsForASaveInProgress) {
  UseWindow();
  const struct {
    const char* name;
    void (*run)();
  } ops[] = {
      {"save", [] { SaveHistory(); }},
      {"reload", [] { LoadHistory(); }},
      {"reset", [] { ResetHistory(); }},
      {"wait", [] { WaitForHistoryWrites(); }},
  };
  for (const auto& op : ops) {
    SCOPED_TRACE(op.name);
    History.Clear();
    SaveHistory();
    for (int i = 1; i <= 50; ++i)
      Capture(L"record " + std::to_wstring(i) + std::wstring(500, L'r'));
    std::atomic<bool> returned{false}, released{false}, releasedFirst{false};
    {
      WriterGate gate;
      SaveHistoryLater();
      ASSERT_TRUE(gate.WaitEntered(1));
      // Lets the writer go once the operation has returned, or after a while when it waits.
      std::thread releaser([&] {
        for (int i = 0; i < 150 && !returned; ++i) Sleep(10);
        releasedFirst = !returned;
        released = true;
        gate.Open();
      });
      op.run();
      returned = true;
      releaser.join();
    }
    EXPECT_TRUE(releasedFirst) << "it ended while the writer was still writing";
    WaitForHistoryWrites();
    EXPECT_EQ(ReadBytes(File()), Memory());
  }
}

TEST_F(Saves, EverySaveGoesThroughTheWriter) {
  WriterGate gate;
  gate.Open();
  Capture(L"one");
  SaveHistory();
  Capture(L"two");
  SaveHistory();
  EXPECT_EQ(gate.Entered(), 2);
  EXPECT_EQ(ReadBytes(File()), Memory());
}

// A start that captures nothing writes nothing: with a read-only history file it reports no
// error, whether or not a backup would be due.
TEST_F(Saves, ASaveWithNothingChangedWritesNothing) {
  for (int backupCount : {1000, 2}) {
    SCOPED_TRACE(backupCount);
    Settings.BackupCount = backupCount;
    SetFileAttributesW(File().c_str(), FILE_ATTRIBUTE_NORMAL);
    WriteBytes(File(), HistoryBytes({"one", "two"}));
    DeleteFileW((File() + L".bak").c_str());
    ASSERT_TRUE(SetFileAttributesW(File().c_str(), FILE_ATTRIBUTE_READONLY));
    LoadHistory();
    BoxAnswerer none(IDOK);
    SaveHistory();
    EXPECT_EQ(none.LastText(), L"");
    EXPECT_FALSE(Exists(File() + L".bak"));
  }
  SetFileAttributesW(File().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The history file's name has become a folder: the capture's reset cannot empty it, reports
// that, and memory keeps its records; the capture adds to them.
TEST_F(Saves, AResetThatCannotEmptyTheFileChangesNothing) {
  Capture(L"one");
  SaveHistory();
  DeleteFileW(File().c_str());
  ASSERT_TRUE(CreateDirectoryW(File().c_str(), nullptr));
  const std::vector<std::wstring> before = HistoryElements();
  {
    BoxAnswerer answer(IDOK);
    EXPECT_FALSE(ResetHistory());
    ASSERT_TRUE(answer.WaitForBox());
    EXPECT_NE(answer.LastText().find(L"#70 (Permission denied)"), std::wstring::npos)
        << answer.LastText();
    EXPECT_NE(answer.LastText().find(L"RESETHIS"), std::wstring::npos) << answer.LastText();
  }
  EXPECT_EQ(HistoryElements(), before);
  {
    BoxAnswerer answer(IDOK);
    SetClipboardTextAsOther(L"two");
    AppendCapture();
    EXPECT_TRUE(answer.WaitForBox());
  }
  ASSERT_EQ(RecordCount(), 2);
  EXPECT_EQ(RecordContent(RecordText(2)), L"two");
  RemoveDirectoryW(File().c_str());
}

// A capture's save, handed to the writer, first keeps aside the records of a file that could
// not be read at start.
TEST_F(Saves, ACapturesSaveKeepsTheUnreadRecordsFirst) {
  UseWindow();
  const std::string unread = HistoryBytes({"precious"});
  WriteBytes(File(), unread);
  HANDLE lock = CreateFileW(File().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  {
    BoxAnswerer answer(IDOK);
    LoadHistory();
    ASSERT_TRUE(answer.WaitForBox());
  }
  CloseHandle(lock);
  ASSERT_TRUE(HistoryFileUnread);
  Capture(L"new");
  {
    BoxAnswerer told(IDOK);
    SaveHistoryLater();
    ASSERT_TRUE(told.WaitForBox());
    EXPECT_NE(told.LastText().find(File() + L".unread"), std::wstring::npos) << told.LastText();
  }
  WaitForHistoryWrites();
  EXPECT_EQ(ReadBytes(File() + L".unread"), unread);
  EXPECT_EQ(ReadBytes(File()), Memory());
}

// --- a child process that captures and saves without end, killed at random moments ---

std::wstring EnvVar(const wchar_t* name) {
  wchar_t buf[1024] = {};
  const DWORD n = GetEnvironmentVariableW(name, buf, 1024);
  return n ? std::wstring(buf, n) : std::wstring();
}

std::wstring Content(int i) {
  return L"record " + std::to_wstring(i) + std::wstring(1500, L'x');
}

TEST_F(Saves, DISABLED_ChildAppendsSlowly) {
  const std::wstring target = EnvVar(L"SCRAPKEEP_APPEND_TARGET");
  if (target.empty()) GTEST_SKIP();
  SetText(Settings.HistoryFile, target);
  Settings.BackupCount = 2;
  SetAppendPieceForTesting(256, 2);  // slow appends, so that a kill cuts one off
  History.Clear();
  for (int i = 1;; ++i) {
    Capture(Content(i));
    SaveHistory();
  }
}

// Records 1..n of the child's, whole; anything after them is a torn start of record n + 1.
void ExpectChildsRecords(const std::vector<std::wstring>& elements, int round) {
  for (std::size_t i = 1; i < elements.size(); ++i)
    ASSERT_EQ(elements[i], MakeRecord(Stamp, Content(static_cast<int>(i))))
        << "round " << round << " record " << i;
}

TEST_F(Saves, AProcessKilledDuringAnAppendOrABackupLosesNoSavedRecord) {
  std::mt19937 random(2024);
  int torn = 0;
  for (int round = 0; round < 8; ++round) {
    const std::wstring target = dir.File(L"killed" + std::to_wstring(round) + L".txt");
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring cmd =
        L"\"" + std::wstring(exe) +
        L"\" --gtest_also_run_disabled_tests --gtest_filter=Saves.DISABLED_ChildAppendsSlowly";
    SetEnvironmentVariableW(L"SCRAPKEEP_APPEND_TARGET", target.c_str());
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &si, &pi));
    SetEnvironmentVariableW(L"SCRAPKEEP_APPEND_TARGET", nullptr);
    // Kill it once it has saved a few records, while it appends to the history (even rounds)
    // or to the backup (odd ones).
    const std::uint64_t goal = 8000 + random() % 20000;
    const IntentPart appending = round % 2 ? IntentPart::Backup : IntentPart::History;
    for (int i = 0; i < 6000; ++i) {
      WIN32_FILE_ATTRIBUTE_DATA data{};
      if (GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data) &&
          data.nFileSizeLow >= goal && HoldsIntentRecord(target + L".append", appending))
        break;
      Sleep(1);
    }
    TerminateProcess(pi.hProcess, 9);
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0) << "round " << round;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    SetText(Settings.HistoryFile, target);
    {
      BoxAnswerer told(IDOK);
      LoadHistory();
      if (!told.LastText().empty()) {
        ++torn;
        EXPECT_NE(told.LastText().find(target + L".torn"), std::wstring::npos);
      }
    }
    const std::vector<std::wstring> elements = HistoryElements();
    ASSERT_GE(elements.size(), 2u) << "round " << round;
    ExpectChildsRecords(elements, round);
    // The poll above holds the intent file open now and then; a child's save that finds it so
    // marks the records void, and a load rightly leaves them.
    EXPECT_FALSE(LoadFindsIntentRecord(target, IntentPart::History)) << "round " << round;
    if (Exists(target + L".torn")) {
      const std::string next =
          "\r\n-.-.-.-. " +
          AnsiFromWide(MakeRecord(Stamp, Content(static_cast<int>(elements.size()))));
      const std::string tail = ReadBytes(target + L".torn");
      EXPECT_EQ(next.substr(0, tail.size()), tail) << "the torn part is the next record's start";
    }
    // The backup, repaired by the same load, is whole records of the same history.
    const HistoryBuffer backup = HistoryBuffer::FromFile(ReadBytes(target + L".bak"));
    std::vector<std::wstring> copied;
    for (std::size_t i = 0; i < backup.ElementCount(); ++i)
      copied.push_back(WideFromAnsi(backup.Element(i)));
    ExpectChildsRecords(copied, round);
    EXPECT_FALSE(LoadFindsIntentRecord(target, IntentPart::Backup)) << "round " << round;
  }
  RecordProperty("torn", torn);
}

}  // namespace
