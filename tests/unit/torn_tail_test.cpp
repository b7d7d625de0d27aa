// The torn tail of a save that was cut off, at load, when it cannot be cut off or cannot be kept
// in a file of its own: the file keeps it, the history holds only the records before it, and
// nothing of it is lost to the next save.
#include <gtest/gtest.h>

#include <algorithm>

#include "record_text.h"

#include "history/append_journal.h"
#include "history/beside_files.h"
#include "history/history_store.h"
#include "platform/paths.h"
#include "settings/settings_file.h"
#include "test_support.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

class TornTail : public ::testing::Test {
 protected:
  void SetUp() override {
    UseEmptyStoreIn(dir, 1000);
    // What an earlier run left: two saved records, and an append cut off after them.
    saved = HistoryBytes({"one", "two"});
    const std::string torn = std::string(RecordSeparatorBytes) + "03-07-2024  14:05:";
    WriteBytes(File(), saved + torn);
    const std::string before =
        saved.substr(saved.size() - std::min<std::size_t>(saved.size(), 256));
    WriteBytes(File() + L".append",
               FormatIntent({saved.size(), torn.size() + 90, 0,
                             static_cast<std::uint32_t>(before.size()), Crc32(before)}));
    whole = saved + torn;
  }
  void TearDown() override {
    SetFileAttributesW(File().c_str(), FILE_ATTRIBUTE_NORMAL);
    WaitForHistoryWrites();
    EndHistoryWrites();
    SetExeFolderForTesting(L"");
  }
  std::wstring File() const { return Settings.HistoryFile; }
  TempDir dir;
  std::string saved, whole;
};

// A file that cannot be cut (read-only): the torn bytes are kept aside, and the history is
// the records before them; they never become a record.
TEST_F(TornTail, ATailThatCannotBeCutIsNotLoaded) {
  ASSERT_TRUE(SetFileAttributesW(File().c_str(), FILE_ATTRIBUTE_READONLY));
  {
    BoxAnswerer told(IDOK);
    LoadHistory();
    ASSERT_TRUE(told.WaitForBox());
    EXPECT_NE(told.Texts().front().find(File() + L".torn"), std::wstring::npos);
  }
  EXPECT_EQ(std::string(History.Bytes()), saved);
  EXPECT_EQ(ReadBytes(File()), whole) << "left as it was";
  EXPECT_EQ(ReadBytes(File() + L".torn"), whole.substr(saved.size()));
  SetFileAttributesW(File().c_str(), FILE_ATTRIBUTE_NORMAL);
  AppendRecord(MakeRecord(L"03-07-2024  14:06:00", L"three"));
  SaveHistory();
  EXPECT_EQ(ReadBytes(File()), std::string(History.Bytes()));
  EXPECT_EQ(std::string(History.Bytes()).substr(0, saved.size()), saved);
  EXPECT_EQ(RecordContent(RecordText(3)), L"three") << "the torn bytes are no record";
}

// The first names for the torn bytes taken by a link that leads nowhere and a folder: they are
// passed over, and the user is told which and why beside where the bytes went.
TEST_F(TornTail, NamesTakenForTheTornBytesArePassedOverAndNamed) {
  WriteBytes(dir.File(L"gone.txt"), "soon gone");
  ASSERT_TRUE(MakeSymbolicLink(dir, L"history.txt.torn", L"gone.txt"));
  DeleteFileW(dir.File(L"gone.txt").c_str());
  ASSERT_TRUE(CreateDirectoryW((File() + L".torn2").c_str(), nullptr));
  ForgetLeftAloneForTesting();
  std::vector<std::wstring> texts;
  {
    BoxAnswerer told(IDOK);
    LoadHistory();
    texts = told.Texts();
  }
  ForgetLeftAloneForTesting();
  EXPECT_EQ(std::string(History.Bytes()), saved);
  EXPECT_EQ(ReadBytes(File() + L".torn3"), whole.substr(saved.size()));
  EXPECT_FALSE(Exists(dir.File(L"gone.txt"))) << "nothing made through the link";
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_NE(texts[0].find(File() + L".torn3"), std::wstring::npos) << texts[0];
  EXPECT_NE(texts[1].find(L"\r\n" + File() + L".torn\r\n"), std::wstring::npos) << texts[1];
  EXPECT_NE(texts[1].find(L"a link to a file that is not there"), std::wstring::npos);
  EXPECT_NE(texts[2].find(L"\r\n" + File() + L".torn2\r\n"), std::wstring::npos) << texts[2];
  EXPECT_NE(texts[2].find(L"it is a folder"), std::wstring::npos);
}

// Every name for the torn bytes taken: the file is left uncut, the box says what stays where
// and why, and the next save keeps the whole file under a name of its own before it writes.
TEST_F(TornTail, ATailThatCannotBeKeptAsideStaysInTheFile) {
  for (int i = 1; i < 1000; ++i)
    WriteBytes(File() + L".torn" + (i == 1 ? L"" : std::to_wstring(i)), "taken");
  {
    BoxAnswerer told(IDOK);
    LoadHistory();
    ASSERT_TRUE(told.WaitForBox());
    ASSERT_EQ(told.Count(), 1) << told.LastText();
    const std::wstring text = told.LastText();
    EXPECT_NE(text.find(L"could not be kept"), std::wstring::npos) << text;
    EXPECT_NE(text.find(L".torn to .torn999 is taken"), std::wstring::npos) << text;
    EXPECT_EQ(text.find(L"Untrapped"), std::wstring::npos) << text;
  }
  EXPECT_EQ(std::string(History.Bytes()), saved);
  EXPECT_EQ(ReadBytes(File()), whole) << "nothing cut";
  EXPECT_EQ(ReadBytes(File() + L".torn999"), "taken");
  AppendRecord(MakeRecord(L"03-07-2024  14:06:00", L"three"));
  {
    BoxAnswerer told(IDOK);
    SaveHistory();
    ASSERT_TRUE(told.WaitForBox());
    EXPECT_NE(told.LastText().find(L"\r\n" + File() + L".unread"), std::wstring::npos)
        << told.LastText();
  }
  EXPECT_EQ(ReadBytes(File() + L".unread"), whole);
  EXPECT_EQ(ReadBytes(File()), std::string(History.Bytes()));
  // Nothing is left for a start to cut.
  BoxAnswerer none(IDOK);
  LoadHistory();
  EXPECT_EQ(none.Count(), 0) << none.LastText();
  EXPECT_EQ(RecordCount(), 3);
}

}  // namespace
