// A start after a run that left the record of its last append beside the history, when the
// history has since changed in a way no save of the program's did: another program appended
// to it before the run was killed, or the run replaced the file whole while another program
// held the intent file open through the run's end. The start cuts nothing and says nothing.
#include <gtest/gtest.h>

#include "record_text.h"

#include "history/beside_files.h"
#include "history/history_disk.h"
#include "history/history_store.h"
#include "platform/paths.h"
#include "settings/settings_file.h"
#include "test_support.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

const std::wstring Stamp = L"03-07-2024  14:05:09";

class StaleRecord : public ::testing::Test {
 public:
  void SetUp() override {
    SetExeFolderForTesting(dir.Path());
    ClearSettings();
    SetText(Settings.HistoryFile, dir.File(L"history.txt"));
    Settings.BackupCount = 1000;
    History.Clear();
    HistoryFileUnread = false;
    ForgetLeftAloneForTesting();
    WriteBytes(File(), HistoryBytes({"one"}));
    LoadHistory();
  }
  void TearDown() override {
    EndHistoryWrites();
    ForgetLeftAloneForTesting();
    SetExeFolderForTesting(L"");
  }
  std::wstring File() const { return Settings.HistoryFile; }
  std::wstring Intent() const { return File() + L".append"; }
  void Capture(const std::wstring& content) {
    AppendRecord(MakeRecord(Stamp, content));
    SaveHistory();
    WaitForHistoryWrites();
  }
  // The start that follows: no box, nothing kept aside, the file loaded whole.
  void ExpectTheStartCutsNothing() {
    const std::string file = ReadBytes(File());
    BoxAnswerer atStart(IDOK);
    LoadHistory();
    EXPECT_EQ(atStart.Count(), 0) << atStart.LastText();
    EXPECT_EQ(ReadBytes(File()), file) << "nothing cut";
    EXPECT_EQ(std::string(History.Bytes()), file) << "all of it loaded";
    EXPECT_FALSE(Exists(File() + L".torn"));
  }
  TempDir dir;
};

// Appends bytes to the file where it stands, as another program's append does.
void AppendInPlace(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(h);
}

// Another program appends a record after the program's last append, and the program is killed
// before its next save: the record of that append still lies beside the file.
TEST_F(StaleRecord, AnotherProgramsAppendBeforeAKillStays) {
  Capture(L"two");
  Capture(L"three");
  ASSERT_TRUE(Exists(Intent())) << "the record of the last append stays between saves";
  AbandonHistoryWritesForTesting();
  AppendInPlace(File(), HistoryBytes({"appended by another"}, "11-12-2025  08:30:00"));
  ExpectTheStartCutsNothing();
  ASSERT_EQ(RecordCount(), 4);
  EXPECT_EQ(RecordContent(RecordText(2)), L"two");
  EXPECT_EQ(RecordContent(RecordText(3)), L"three");
  EXPECT_EQ(RecordContent(RecordText(4)), L"appended by another");
}

// Another program holds the intent file open, without sharing, through the program's end: the
// saves replace the file whole, and the record of the last append stays beside a file that is
// no longer the one it describes. The other program lets go before the next start.
TEST_F(StaleRecord, ARecordHeldThroughTheEndCutsNothingOnceLetGo) {
  const struct {
    const char* name;
    bool deleteNewest;  // the append the record describes is gone from the file
  } cases[] = {{"captures", false}, {"a delete and a capture", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EndHistoryWrites();
    WriteBytes(File(), HistoryBytes({"one"}));
    LoadHistory();
    Capture(L"two");
    const std::string record = ReadBytes(Intent());
    // Held without sharing: opened while the program held no slot in it.
    LetGoOfIntentSlots();
    HANDLE held =
        CreateFileW(Intent().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    {
      BoxAnswerer told(IDOK);  // the file that stopped the appends is named once
      if (c.deleteNewest) History.Remove(RecordCount());
      Capture(L"three, saved whole");
      Capture(L"four, saved whole");
      EndHistoryWrites();
      EXPECT_EQ(ReadBytes(File()), std::string(History.Bytes()));
    }
    CloseHandle(held);
    ASSERT_EQ(ReadBytes(Intent()), record) << "the record could not be cleared";
    const std::vector<std::wstring> kept = HistoryElements();
    ForgetLeftAloneForTesting();
    ExpectTheStartCutsNothing();
    EXPECT_EQ(HistoryElements(), kept);
  }
}

}  // namespace
