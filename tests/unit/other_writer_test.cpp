// Another program writes the history file at the very moment the program saves it: right after
// a capture's append, and while an edit's new file is being written. Nothing of either side is
// lost: their appended records stay (on top of an edit), another change of theirs is kept aside.
#include <gtest/gtest.h>

#include <initializer_list>
#include <thread>

#include "record_text.h"

#include "history/beside_files.h"
#include "history/history_disk.h"
#include "history/history_store.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "settings/settings_file.h"
#include "test_support.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

const std::wstring Stamp = L"03-07-2024  14:05:09";
const std::string TheirStamp = "11-12-2025  08:30:00";

std::string TheirRecord(const std::string& content) {
  return HistoryBytes({content}, TheirStamp);
}

// A plain append, as a script or a logging tool writes: open, write at the end, close.
void AppendAsAnother(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
}

class OtherWriter : public ::testing::Test {
 protected:
  void SetUp() override { UseEmptyStoreIn(dir, 1000); }
  void TearDown() override {
    WaitForHistoryWrites();
    SetOtherWriterForTesting(nullptr);
    SetExeFolderForTesting(L"");
  }
  std::wstring File() const { return Settings.HistoryFile; }
  std::string Memory() const { return std::string(History.Bytes()); }
  void Capture(const std::wstring& content) {
    AppendRecord(MakeRecord(Stamp, content));
    SaveHistory();
  }
  // Once, at the moment given, another program's write.
  void WriteOnceAt(SaveMoment when, std::function<void(const std::wstring&)> write) {
    SetOtherWriterForTesting([when, write, done = false](SaveMoment m,
                                                         const std::wstring& path) mutable {
      if (m != when || done) return;
      done = true;
      write(path);
    });
  }
  // The oldest record deleted and the change saved, with another program's write at the moment
  // set before; what memory held then.
  std::string DeleteTheOldest() {
    History.Remove(1);
    const std::string ours = Memory();
    SaveHistory();
    WaitForHistoryWrites();
    SetOtherWriterForTesting(nullptr);
    return ours;
  }
  // An empty history read anew, then these captures.
  void StartWith(std::initializer_list<const wchar_t*> captures) {
    History.Clear();
    WriteBytes(File(), "");
    LoadHistory();
    for (const wchar_t* r : captures) Capture(r);
  }
  std::vector<std::wstring> Contents() const {
    std::vector<std::wstring> out;
    for (int r = 1; r <= RecordCount(); ++r) out.push_back(RecordContent(RecordText(r)));
    return out;
  }
  TempDir dir;
};

// Their record lands right after a capture's append, before the program's look at the file
// after it: the program still knows its own bytes, finds theirs at the next save, reads them
// and puts its capture on top, as after any write of theirs between two captures.
TEST_F(OtherWriter, ARecordAppendedRightAfterACaptureStays) {
  Capture(L"one");
  Capture(L"two");
  WriteOnceAt(SaveMoment::AfterAppend,
              [](const std::wstring& path) { AppendAsAnother(path, TheirRecord("theirs")); });
  Capture(L"three");
  SetOtherWriterForTesting(nullptr);
  BoxAnswerer none(IDOK);
  Capture(L"four");
  EXPECT_EQ(ReadBytes(File()), Memory());
  EXPECT_EQ(Contents(), (std::vector<std::wstring>{L"one", L"two", L"three", L"theirs", L"four"}));
  EXPECT_EQ(none.Count(), 0) << none.LastText();
}

struct DuringCase {
  const char* name;
  // Another program's version of the file, made from the one the program saved.
  std::string (*theirs)(const std::string& saved);
  // How it is written.
  void (*write)(const std::wstring& path, const std::string& bytes);
  bool onlyAdded;  // their version is the saved one with records after it
};

void PlainAppend(const std::wstring& path, const std::string& bytes) {
  AppendAsAnother(path, bytes.substr(ReadBytes(path).size()));
}
void RenameOver(const std::wstring& path, const std::string& bytes) {
  const std::wstring temp = path + L".sync-tmp";
  WriteBytes(temp, bytes);
  ASSERT_TRUE(MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
}
void TruncateAndRewrite(const std::wstring& path, const std::string& bytes) {
  WriteBytes(path, bytes);
}
void DeleteAndRestore(const std::wstring& path, const std::string& bytes) {
  ASSERT_TRUE(DeleteFileW(path.c_str()));
  WriteBytes(path, bytes);
}

std::string WithTwoMore(const std::string& saved) {
  return saved + TheirRecord("theirs") + TheirRecord("more of theirs");
}
std::string Edited(const std::string& saved) {
  std::string bytes = saved;
  bytes.replace(bytes.find("three"), 5, "THREE");
  return bytes;
}

const DuringCase DuringCases[] = {
    {"a plain append", WithTwoMore, PlainAppend, true},
    {"a replace by rename", WithTwoMore, RenameOver, true},
    {"a truncate and rewrite", WithTwoMore, TruncateAndRewrite, true},
    {"a delete and restore", WithTwoMore, DeleteAndRestore, true},
    {"an edit by rename", Edited, RenameOver, false},
    {"an edit rewritten", Edited, TruncateAndRewrite, false},
};

// A Delete's new file is being written when another program writes the file. Records they
// only added go on top of the Delete, nothing set aside, no box; any other change of theirs is
// kept aside whole under a name the box gives, and the file holds the program's records.
TEST_F(OtherWriter, ADeleteNeverReplacesWhatAnotherProgramWritesMeanwhile) {
  for (const DuringCase& c : DuringCases) {
    SCOPED_TRACE(c.name);
    StartWith({L"one", L"two", L"three"});
    const std::string saved = ReadBytes(File());
    const std::string theirs = c.theirs(saved);
    WriteOnceAt(SaveMoment::DuringReplace,
                [&](const std::wstring& path) { c.write(path, theirs); });
    BoxAnswerer told(IDOK);
    const std::string ours = DeleteTheOldest();
    const std::wstring kept = File() + L".other";
    if (c.onlyAdded) {
      EXPECT_EQ(ReadBytes(File()), ours + theirs.substr(saved.size()));
      EXPECT_EQ(Contents(),
                (std::vector<std::wstring>{L"two", L"three", L"theirs", L"more of theirs"}));
      EXPECT_EQ(told.Count(), 0) << told.LastText();
      EXPECT_FALSE(Exists(kept));
    } else {
      EXPECT_EQ(ReadBytes(File()), ours);
      EXPECT_EQ(ReadBytes(kept), theirs) << "theirs, whole";
      ASSERT_EQ(told.Count(), 1);
      EXPECT_NE(told.LastText().find(L"\r\n" + kept), std::wstring::npos) << told.LastText();
      DeleteFileW(kept.c_str());
    }
    EXPECT_EQ(ReadBytes(File()), Memory()) << "the list shows what the file holds";
    for (int n = 1; n <= 9; ++n)
      EXPECT_FALSE(Exists(SetAsideName(File(), n))) << "nothing left aside";
    // The next change is the program's alone again: appended, nothing kept.
    Capture(L"after");
    EXPECT_EQ(ReadBytes(File()), Memory());
    EXPECT_EQ(told.Count(), c.onlyAdded ? 0 : 1);
  }
}

// Another program appends in the moment a Delete has the file moved aside, before its new file
// takes the name: a plain append that makes the file when it finds none (a script's ">>"),
// also one that made it and closed it again with nothing written, or an append through a handle
// opened before the move, which lands in the file aside. Their record goes on top, an empty
// file of theirs goes, and nothing is set aside.
TEST_F(OtherWriter, AnAppendWhileADeleteHasTheFileAsideLeavesNoFileOfItsOwn) {
  const struct {
    const char* name;
    std::string added;
    bool intoAside;
  } cases[] = {
      {"a record", TheirRecord("theirs"), false},
      {"nothing yet", "", false},
      {"a record through a handle opened before", TheirRecord("theirs"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartWith({L"one", L"two", L"three"});
    WriteOnceAt(SaveMoment::WhileAside, [&](const std::wstring& path) {
      AppendAsAnother(c.intoAside ? SetAsideName(path, 1) : path, c.added);
    });
    BoxAnswerer told(IDOK);
    const std::string ours = DeleteTheOldest();
    EXPECT_EQ(ReadBytes(File()), ours + c.added);
    EXPECT_EQ(ReadBytes(File()), Memory()) << "the list shows what the file holds";
    EXPECT_EQ(told.Count(), 0) << told.LastText();
    EXPECT_FALSE(Exists(File() + L".other"));
    for (int n = 1; n <= 9; ++n) EXPECT_FALSE(Exists(SetAsideName(File(), n)));
  }
}

// A sync tool or an editor writes its whole version under the name in the moment the Delete has
// the file aside: it makes the file, and its bytes come a moment later. The save waits for them
// and puts their record on top; nothing is set aside.
TEST_F(OtherWriter, AVersionWrittenUnderTheNameWhileADeleteHasTheFileAsideGoesOnTop) {
  for (const wchar_t* r : {L"one", L"two", L"three"}) Capture(r);
  const std::string theirs = ReadBytes(File()) + TheirRecord("theirs");
  std::thread late;
  WriteOnceAt(SaveMoment::WhileAside, [&](const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    late = std::thread([h, &theirs] {
      Sleep(50);
      DWORD written = 0;
      WriteFile(h, theirs.data(), static_cast<DWORD>(theirs.size()), &written, nullptr);
      CloseHandle(h);
    });
  });
  BoxAnswerer told(IDOK);
  DeleteTheOldest();
  if (late.joinable()) late.join();
  EXPECT_EQ(Contents(), (std::vector<std::wstring>{L"two", L"three", L"theirs"}));
  EXPECT_EQ(ReadBytes(File()), Memory());
  EXPECT_EQ(told.Count(), 0) << told.LastText();
  EXPECT_FALSE(Exists(File() + L".other"));
}

// The other program only appended between two saves, and the next change is a Delete: the
// Delete is made and their records stay on top, with nothing set aside and no box.
TEST_F(OtherWriter, ADeleteAfterAnotherProgramOnlyAppendedKeepsTheirRecordsOnTop) {
  for (const wchar_t* r : {L"one", L"two", L"three"}) Capture(r);
  AppendAsAnother(File(), TheirRecord("theirs"));
  BoxAnswerer told(IDOK);
  History.Remove(1);
  SaveHistory();
  WaitForHistoryWrites();
  EXPECT_EQ(ReadBytes(File()), Memory());
  EXPECT_EQ(Contents(), (std::vector<std::wstring>{L"two", L"three", L"theirs"}));
  EXPECT_FALSE(Exists(File() + L".other"));
  EXPECT_EQ(told.Count(), 0) << told.LastText();
}

}  // namespace

namespace {

// The file is gone for a moment (a sync tool's delete and restore) when a copy is captured: the
// capture starts a new file, as the program does for a file that has gone; when their copy of
// the old file comes back, the capture goes on top of it, with the next one.
TEST_F(OtherWriter, ACaptureWhileTheFileWasGoneStaysWhenItComesBack) {
  const struct {
    const char* name;
    bool byRename;
  } ways[] = {{"restored by rename", true}, {"restored by a write", false}};
  for (const auto& w : ways) {
    SCOPED_TRACE(w.name);
    StartWith({L"one", L"two"});
    const std::string old = ReadBytes(File());
    const std::wstring keep = File() + L".sync-copy";
    ASSERT_TRUE(MoveFileExW(File().c_str(), keep.c_str(), 0));
    Capture(L"while it was gone");
    WaitForHistoryWrites();
    if (w.byRename) {
      ASSERT_TRUE(MoveFileExW(keep.c_str(), File().c_str(), MOVEFILE_REPLACE_EXISTING));
    } else {
      WriteBytes(File(), old);
      DeleteFileW(keep.c_str());
    }
    BoxAnswerer none(IDOK);
    Capture(L"after");
    WaitForHistoryWrites();
    EXPECT_EQ(ReadBytes(File()), Memory());
    EXPECT_EQ(Contents(),
              (std::vector<std::wstring>{L"one", L"two", L"while it was gone", L"after"}));
    EXPECT_EQ(none.Count(), 0) << none.LastText();
  }
}

// A save cut off between moving the file aside and putting the new one in its place: the start
// puts the file moved aside back, also over the empty file a start makes for a missing one.
TEST_F(OtherWriter, AStartPutsBackAFileASaveLeftAside) {
  for (const bool emptyMade : {false, true}) {
    SCOPED_TRACE(emptyMade ? "an empty file made" : "no file");
    const std::string saved = HistoryBytes({"one", "two"});
    DeleteFileW(File().c_str());
    if (emptyMade) WriteBytes(File(), "");
    WriteBytes(SetAsideName(File(), 1), saved);
    LoadHistory();
    EXPECT_EQ(ReadBytes(File()), saved);
    EXPECT_EQ(Memory(), saved);
    EXPECT_FALSE(Exists(SetAsideName(File(), 1)));
  }
  // Beside a file that holds records, a file of that name is left alone.
  WriteBytes(SetAsideName(File(), 1), "someone's");
  LoadHistory();
  EXPECT_EQ(ReadBytes(SetAsideName(File(), 1)), "someone's");
  EXPECT_EQ(Memory(), HistoryBytes({"one", "two"}));
}

}  // namespace

namespace {

// The history reached through a hard link too: a whole rewrite makes a new file under the
// history's name, which the other name no longer follows; the user is told so once.
TEST_F(OtherWriter, AWholeRewriteOfAFileWithOtherNamesSaysOnceThatTheyNoLongerFollow) {
  ForgetLeftAloneForTesting();
  for (const wchar_t* r : {L"one", L"two", L"three"}) Capture(r);
  const std::wstring other = File() + L"-elsewhere.txt";
  ASSERT_TRUE(CreateHardLinkW(other.c_str(), File().c_str(), nullptr));
  BoxAnswerer told(IDOK);
  History.Remove(1);
  SaveHistory();
  ASSERT_TRUE(told.WaitForBox());
  EXPECT_NE(told.LastText().find(L"has other names too"), std::wstring::npos) << told.LastText();
  EXPECT_NE(told.LastText().find(L"no longer follow"), std::wstring::npos) << told.LastText();
  EXPECT_EQ(ReadBytes(File()), Memory());
  EXPECT_EQ(ReadBytes(other), HistoryBytes({"one", "two", "three"}, "03-07-2024  14:05:09"));
  // Said once: the next rewrite of a file with other names again tells nothing more.
  ASSERT_TRUE(CreateHardLinkW((other + L"2").c_str(), File().c_str(), nullptr));
  History.Remove(1);
  SaveHistory();
  WaitForHistoryWrites();
  EXPECT_EQ(told.Count(), 1);
  DeleteFileW(other.c_str());
  DeleteFileW((other + L"2").c_str());
}

}  // namespace
