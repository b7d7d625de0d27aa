// Copying records back to the clipboard and the record edits (delete, move to the end, re-wrap),
// in the real main window.
#include <gtest/gtest.h>

#include "record_text.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "beep_counter.h"
#include "commands/command_ids.h"
#include "history/history_store.h"
#include "mainwindow/main_window.h"
#include "platform/text.h"
#include "record_helpers.h"
#include "settings/settings_file.h"
#include "test_support.h"
#include "view/history_list.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

const std::vector<std::string> Five = {"one", "two", "three", "four", "five"};

}  // namespace

// ---- Copy ------------------------------------------------------------------------------------

struct CheckedCopyCase {
  const char* name;
  std::string ini;
  std::vector<std::string> contents;
  std::vector<int> checked;
  std::wstring expected;
};

class CopyChecked : public ::testing::TestWithParam<CheckedCopyCase> {};

TEST_P(CopyChecked, JoinsTheContentsInListOrder) {
  const CheckedCopyCase& c = GetParam();
  MainWindowFixture f("ShowCheckBoxes=1\r\n" + c.ini, HistoryBytes(c.contents));
  CheckRecords(c.checked);
  f.Command(ID_CopyItem);
  EXPECT_EQ(ClipboardText(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Records, CopyChecked,
    ::testing::Values(
        CheckedCopyCase{"ThreeAndFive", "", Five, {3, 5}, L"three\r\nfive"},
        CheckedCopyCase{"NewestFirst", "RecentOnTop=1\r\n", Five, {3, 5}, L"five\r\nthree"},
        // Leading empty lines of the first record go together with the joining line break.
        CheckedCopyCase{"LeadingBlankLines", "", {"a", "\r\n\r\nb", "c"}, {2, 3}, L"b\r\nc"},
        // An empty first content leaves no blank line in front of the next one.
        CheckedCopyCase{"EmptyFirst", "", {"", "x"}, {1, 2}, L"x"},
        CheckedCopyCase{"Multiline", "", {"a\r\nb", "c\r\n"}, {1, 2}, L"a\r\nb\r\nc\r\n"},
        // A checked context row does not bring its record in.
        CheckedCopyCase{
            "ContextRowIgnored", "ShowContext=1\r\nContextSize=3\r\n", {"a\r\nb", "c"}, {2}, L"c"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Records, CopyWithOnlyContextRowsCheckedBeepsAndChangesNothing) {
  const std::string bytes = HistoryBytes({"a\r\nb\r\nc", "d\r\ne"});
  MainWindowFixture f("ShowCheckBoxes=1\r\nShowContext=1\r\nContextSize=3\r\nAsk=0\r\n", bytes);
  ASSERT_EQ(CellText(2, 1), L"");  // a context row
  SetRowChecked(2, true);
  SetRowChecked(5, true);
  SetClipboardTextAsOther(L"left alone");
  BeepCounter beeps;
  ASSERT_TRUE(beeps.Installed());

  f.Command(ID_ToolCopy);
  EXPECT_EQ(beeps.Count(), 1);
  EXPECT_EQ(BeepCounter::LastType(), 0u);
  EXPECT_EQ(ClipboardText(), L"left alone");

  f.Command(ID_ToolDelete);
  EXPECT_EQ(beeps.Count(), 2);
  EXPECT_EQ(RecordCount(), 2);
  EXPECT_EQ(RowCount(), 5);
  EXPECT_TRUE(RowChecked(2));  // nothing was rebuilt
  EXPECT_EQ(ReadBytes(f.HistoryFile()), bytes);
}

TEST(Records, CopyWithNothingCheckedOrOnlyEmptyContentsBeeps) {
  MainWindowFixture f("ShowCheckBoxes=1\r\n", HistoryBytes({"", "\r\n", "x"}));
  SetClipboardTextAsOther(L"left alone");
  BeepCounter beeps;
  f.Command(ID_CopyItem);
  EXPECT_EQ(beeps.Count(), 1);
  CheckRecords({1, 2});  // contents "" and CR LF: nothing is left after the leading breaks go
  f.Command(ID_CopyItem);
  EXPECT_EQ(beeps.Count(), 2);
  EXPECT_EQ(ClipboardText(), L"left alone");
}

TEST(Records, CopySelectedRecordPlacesItsContentOnly) {
  MainWindowFixture f("", HistoryBytes({"first", "line 1\r\nline 2", ""}));
  BeepCounter beeps;
  SelectRow(RowOfRecord(2));
  f.Command(ID_CopyItem);
  EXPECT_EQ(ClipboardText(), L"line 1\r\nline 2");

  // An empty content is placed as an empty text.
  ClearRowSelection(RowOfRecord(2));
  SelectRow(RowOfRecord(3));
  f.Command(ID_ToolCopy);
  EXPECT_EQ(ClipboardText(), L"");
  EXPECT_EQ(beeps.Count(), 0);
  UINT format = 0;
  OpenClipboard(nullptr);
  const bool hasText = IsClipboardFormatAvailable(CF_UNICODETEXT) != 0;
  format = EnumClipboardFormats(0);
  CloseClipboard();
  EXPECT_TRUE(hasText) << "first format " << format;
}

TEST(Records, CopyWithNoSelectedRowBeeps) {
  MainWindowFixture f("", HistoryBytes(Five));
  ClearRowSelection(SelectedRow());
  ASSERT_EQ(SelectedRow(), 0);
  SetClipboardTextAsOther(L"left alone");
  BeepCounter beeps;
  f.Command(ID_CopyItem);
  EXPECT_EQ(beeps.Count(), 1);
  EXPECT_EQ(ClipboardText(), L"left alone");
}

TEST(Records, CopyingBackAddsNoRecordWhileCapturing) {
  // Clipboard updates reach every listener together: once the test's own watcher has been told
  // of the copy, the main window has been told too.
  ClipboardWatcher watcher;
  ASSERT_TRUE(watcher.Listening());
  SetClipboardTextAsOther(L"already there");
  MainWindowFixture f("AutoCapture=1\r\nShowCheckBoxes=0\r\n", HistoryBytes(Five));
  Pump();
  const int before = RecordCount();  // the start offers what the clipboard holds
  // The start's capture is saved by the writer thread: the file is compared once it is written.
  WaitForHistoryWrites();
  const std::string file = ReadBytes(f.HistoryFile());
  ASSERT_TRUE(file.ends_with("already there")) << file;

  struct Case {
    const char* name;
    int checkBoxes;
  };
  for (const Case& c : {Case{"selected", 0}, Case{"checked", 1}}) {
    SCOPED_TRACE(c.name);
    Settings.ShowCheckBoxes = c.checkBoxes;
    ClearRowSelection(SelectedRow());
    SelectRow(RowOfRecord(2));
    SetRowChecked(RowOfRecord(2), true);
    const int updates = watcher.Count();
    f.Command(ID_CopyItem);
    ASSERT_TRUE(PumpUntil([&] { return watcher.Count() > updates; }));
    Settle();
    EXPECT_EQ(ClipboardText(), L"two");
    EXPECT_EQ(RecordCount(), before);
    WaitForHistoryWrites();
    EXPECT_EQ(ReadBytes(f.HistoryFile()), file);
  }

  // The same path does capture another program's text, so the checks above can fail.
  SetClipboardTextAsOther(L"from elsewhere");
  ASSERT_TRUE(PumpUntil([&] { return RecordCount() == before + 1; }));
}

// ---- Delete ----------------------------------------------------------------------------------

struct SelectedDeleteCase {
  const char* name;
  int record;
  int selectedAfter;  // the record number selected afterwards
  std::wstring selectedContent;
};

class DeleteSelected : public ::testing::TestWithParam<SelectedDeleteCase> {};

TEST_P(DeleteSelected, RemovesTheRecordAndSelectsItsPlace) {
  const SelectedDeleteCase& c = GetParam();
  MainWindowFixture f("Ask=0\r\n", HistoryBytes(Five));
  ClearRowSelection(SelectedRow());
  SelectRow(RowOfRecord(c.record));
  f.Command(ID_DeleteItem);
  EXPECT_EQ(RecordCount(), 4);
  EXPECT_EQ(ReadBytes(f.HistoryFile()), HistoryBytes(Without(Five, {c.record})));
  ASSERT_NE(SelectedRow(), 0);
  EXPECT_EQ(CellText(SelectedRow(), 1), L" " + std::to_wstring(c.selectedAfter));
  EXPECT_EQ(CellText(SelectedRow(), 2), c.selectedContent);
  EXPECT_EQ(f.Status(), L"Items:  4   03-07-2024  14:05:09");
}

INSTANTIATE_TEST_SUITE_P(Records, DeleteSelected,
                         ::testing::Values(SelectedDeleteCase{"Last", 5, 4, L"four"},
                                           SelectedDeleteCase{"Middle", 3, 3, L"four"},
                                           SelectedDeleteCase{"First", 1, 1, L"two"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Records, DeleteTheOnlyRecordLeavesAnEmptyFile) {
  MainWindowFixture f("Ask=0\r\n", HistoryBytes({"alone"}));
  SelectRow(1);
  f.Command(ID_ToolDelete);
  EXPECT_EQ(RecordCount(), 0);
  EXPECT_EQ(RowCount(), 0);
  EXPECT_EQ(SelectedRow(), 0);
  EXPECT_EQ(ReadBytes(f.HistoryFile()), "");
}

TEST(Records, DeleteAsksFirstWhileAskIsOn) {
  MainWindowFixture f("Ask=1\r\n", HistoryBytes(Five));
  SelectRow(RowOfRecord(2));
  {
    BoxAnswerer cancel(IDCANCEL);
    BeepCounter beeps;
    f.Command(ID_DeleteItem);
    ASSERT_TRUE(cancel.WaitForBox());
    EXPECT_EQ(cancel.LastCaption(), L"Delete History Item");
    EXPECT_EQ(cancel.LastText(), L"Are you sure?");
    EXPECT_EQ(beeps.Count(), 0);  // cancelling makes no sound
    EXPECT_EQ(RecordCount(), 5);
    EXPECT_EQ(ReadBytes(f.HistoryFile()), HistoryBytes(Five));
  }
  BoxAnswerer ok(IDOK);
  f.Command(ID_DeleteItem);
  ASSERT_TRUE(ok.WaitForBox());
  EXPECT_EQ(ReadBytes(f.HistoryFile()), HistoryBytes(Without(Five, {2})));
}

TEST(Records, DeleteWithNothingToDeleteBeepsWithoutAsking) {
  struct Case {
    const char* name;
    std::string history;
    bool unselect;
  };
  for (const Case& c :
       {Case{"empty history", "", false}, Case{"no selected row", HistoryBytes(Five), true}}) {
    SCOPED_TRACE(c.name);
    MainWindowFixture f(c.history.empty() ? "Ask=1\r\n" : "Ask=0\r\n", c.history);
    if (c.unselect) ClearRowSelection(SelectedRow());
    const std::string before = ReadBytes(f.HistoryFile());
    BoxAnswerer box(IDOK);
    BeepCounter beeps;
    f.Command(ID_DeleteItem);
    EXPECT_EQ(box.Count(), 0);
    EXPECT_EQ(beeps.Count(), 1);
    EXPECT_EQ(ReadBytes(f.HistoryFile()), before);
  }
}

struct CheckedDeleteCase {
  const char* name;
  std::string ini;
  std::vector<int> checked;
  std::vector<int> removed;
  int selectedAfter;  // record number, 0 for none
};

class DeleteChecked : public ::testing::TestWithParam<CheckedDeleteCase> {};

TEST_P(DeleteChecked, RemovesAllMarkedRecordsAtOnce) {
  const CheckedDeleteCase& c = GetParam();
  MainWindowFixture f("Ask=0\r\nShowCheckBoxes=1\r\n" + c.ini, HistoryBytes(Five));
  CheckRecords(c.checked);
  f.Command(ID_ToolDelete);
  const std::vector<std::string> left = Without(Five, c.removed);
  EXPECT_EQ(ReadBytes(f.HistoryFile()), HistoryBytes(left));
  EXPECT_EQ(RecordCount(), static_cast<int>(left.size()));
  for (int row = 1; row <= RowCount(); ++row) EXPECT_FALSE(RowChecked(row)) << row;
  if (c.selectedAfter == 0) {
    EXPECT_EQ(SelectedRow(), 0);
  } else {
    ASSERT_NE(SelectedRow(), 0);
    EXPECT_EQ(CellText(SelectedRow(), 1), L" " + std::to_wstring(c.selectedAfter));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Records, DeleteChecked,
    ::testing::Values(
        // The record that moved into the place of the lowest deleted one is selected.
        CheckedDeleteCase{"ThreeAndFive", "", {3, 5}, {3, 5}, 3},
        CheckedDeleteCase{"OneAndTwo", "", {1, 2}, {1, 2}, 1},
        CheckedDeleteCase{"LastTwo", "", {4, 5}, {4, 5}, 3},
        CheckedDeleteCase{"All", "", {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 0},
        // Newest first: the first row is the newest record.
        CheckedDeleteCase{"FirstRowNewestOnTop", "RecentOnTop=1\r\n", {5}, {5}, 4},
        // A record row checked beside context rows: only the record goes.
        CheckedDeleteCase{"WithContext", "ShowContext=1\r\nContextSize=2\r\n", {2}, {2}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// The contents of the records in memory, oldest first.
std::vector<std::wstring> RecordContents() {
  std::vector<std::wstring> out;
  for (int r = 1; r <= RecordCount(); ++r) out.push_back(RecordContent(RecordText(r)));
  return out;
}

// Waits on a thread of its own for the delete confirmation, does something while it is on
// screen, and then answers OK.
class WhileConfirming {
 public:
  explicit WhileConfirming(std::function<void()> meanwhile)
      : thread_([this, meanwhile] {
          HWND box = nullptr;
          if (!WaitUntil([&] { return (box = FindOwnDialog(nullptr, true)) != nullptr; })) return;
          meanwhile();
          PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
          answered_ = true;
        }) {}
  ~WhileConfirming() { thread_.join(); }
  WhileConfirming(const WhileConfirming&) = delete;
  WhileConfirming& operator=(const WhileConfirming&) = delete;
  bool Answered() const { return answered_; }

 private:
  std::atomic<bool> answered_{false};
  std::thread thread_;
};

// Rows of the list as another thread sees them while the main thread runs a box.
int RowCountFromOutside() {
  return static_cast<int>(SendMessageW(ListView, LVM_GETITEMCOUNT, 0, 0));
}

}  // namespace

// A capture while "Are you sure?" is open rebuilds the list, which clears the check marks and
// selects the new record; the records chosen before the question are the ones deleted.
TEST(Records, DeleteRemovesTheRecordsChosenBeforeTheConfirmation) {
  struct Case {
    const char* name;
    int checkBoxes;
  };
  for (const Case& c : {Case{"selected", 0}, Case{"checked", 1}}) {
    SCOPED_TRACE(c.name);
    SetClipboardTextAsOther(L"one");
    MainWindowFixture f(
        "Ask=1\r\nAutoCapture=1\r\nShowCheckBoxes=" + std::to_string(c.checkBoxes) + "\r\n",
        HistoryBytes({"one", "two", "three"}));
    Pump();
    const int before = RecordCount();  // with what the clipboard held at the start
    ClearRowSelection(SelectedRow());
    SelectRow(RowOfRecord(2));
    SetRowChecked(RowOfRecord(2), true);
    WhileConfirming answer([before] {
      SetClipboardTextAsOther(L"captured meanwhile");
      WaitUntil([before] { return RowCountFromOutside() > before; });
    });
    f.Command(ID_DeleteItem);
    ASSERT_TRUE(PumpUntil([&] { return answer.Answered(); }));
    std::vector<std::wstring> now = RecordContents();
    ASSERT_EQ(static_cast<int>(now.size()), before);
    EXPECT_EQ(now[0], L"one");
    EXPECT_EQ(now[1], L"three");
    EXPECT_EQ(now.back(), L"captured meanwhile");
    EXPECT_EQ(ReadBytes(f.HistoryFile()), std::string(History.Bytes()));
  }
}

TEST(Records, DeleteDoesNothingWhenTheChosenRecordMovedMeanwhile) {
  // The ownerless box leaves the main window usable: the chosen record can move under it.
  MainWindowFixture f("Ask=1\r\n", HistoryBytes(Five));
  SelectRow(RowOfRecord(2));
  BeepCounter beeps;
  WhileConfirming answer([] { SendMessageW(MainDialog, WM_COMMAND, ID_MakeMostRecent, 0); });
  f.Command(ID_DeleteItem);
  EXPECT_TRUE(answer.Answered());
  EXPECT_EQ(beeps.Count(), 1);
  EXPECT_EQ(RecordContents(),
            (std::vector<std::wstring>{L"one", L"three", L"four", L"five", L"two"}));
  EXPECT_EQ(ReadBytes(f.HistoryFile()), HistoryBytes(Five));  // nothing saved either
}

TEST(Records, CheckAllThenDeleteEmptiesTheFileAndRefreshesTheBackup) {
  MainWindowFixture f("Ask=0\r\nShowCheckBoxes=1\r\nShowContext=1\r\nBackupCount=3\r\n",
                      HistoryBytes({"a\r\nb", "c", "d\r\ne\r\nf", "g"}));
  WriteBytes(f.HistoryFile() + L".bak", "an older backup");
  f.Command(ID_CheckAll);
  f.Command(ID_ToolDelete);
  EXPECT_EQ(RecordCount(), 0);
  EXPECT_EQ(RowCount(), 0);
  EXPECT_EQ(ReadBytes(f.HistoryFile()), "");
  ASSERT_TRUE(Exists(f.HistoryFile() + L".bak"));
  EXPECT_EQ(ReadBytes(f.HistoryFile() + L".bak"), "");
  EXPECT_EQ(f.Status(), L"Items:  0   ");
}

// ---- Make Most Recent and wrap -----------------------------------------------------------------

TEST(Records, MakeMostRecentMovesToTheEndInMemoryOnly) {
  MainWindowFixture f("", HistoryBytes(Five));
  SelectRow(RowOfRecord(2));
  f.Command(ID_MakeMostRecent);
  EXPECT_EQ(Contents(), (std::vector<std::wstring>{L"one", L"three", L"four", L"five", L"two"}));
  EXPECT_EQ(CellText(5, 1), L" 5");
  EXPECT_EQ(SelectedRow(), 5);                                // the most recent record
  EXPECT_EQ(ReadBytes(f.HistoryFile()), HistoryBytes(Five));  // not saved

  f.Command(ID_Reload);
  EXPECT_EQ(Contents(), (std::vector<std::wstring>{L"one", L"two", L"three", L"four", L"five"}));
}

TEST(Records, MakeMostRecentReachesTheFileWithTheNextSave) {
  MainWindowFixture f("Ask=0\r\n", HistoryBytes(Five));
  SelectRow(RowOfRecord(1));
  f.Command(ID_MakeMostRecent);
  ClearRowSelection(SelectedRow());
  SelectRow(RowOfRecord(1));  // now "two"
  f.Command(ID_DeleteItem);
  EXPECT_EQ(ReadBytes(f.HistoryFile()), HistoryBytes({"three", "four", "five", "one"}));
}

TEST(Records, MakeMostRecentWithNoSelectionChangesNothing) {
  MainWindowFixture f("RecentOnTop=1\r\n", HistoryBytes(Five));
  ClearRowSelection(SelectedRow());
  f.Command(ID_MakeMostRecent);
  EXPECT_EQ(Contents(), (std::vector<std::wstring>{L"five", L"four", L"three", L"two", L"one"}));
  EXPECT_EQ(SelectedRow(), 1);  // the rebuild and the highlight still take place
}

struct WrapCase {
  const char* name;
  std::string ini;
  std::string content;
  std::string wrapped;
};

class WrapNow : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapNow, RewrapsTheSelectedRecordAndRewritesTheFile) {
  const WrapCase& c = GetParam();
  MainWindowFixture f(c.ini, HistoryBytes({"before", c.content, "after"}));
  // The file on disk is taken away, so that the rewrite shows even when the record does not
  // change (a file another program changed would be theirs, and kept).
  ASSERT_TRUE(DeleteFileW(f.HistoryFile().c_str()));
  SelectRow(RowOfRecord(2));
  f.Command(ID_WrapItemNow);
  EXPECT_EQ(ReadBytes(f.HistoryFile()), HistoryBytes({"before", c.wrapped, "after"}));
  ASSERT_NE(SelectedRow(), 0);
  EXPECT_EQ(CellText(SelectedRow(), 1), L" 2");
}

INSTANTIATE_TEST_SUITE_P(
    Records, WrapNow,
    ::testing::Values(WrapCase{"ShortLinesJoin", "", "one\r\ntwo\r\nthree", "one two three"},
                      WrapCase{"OneShortLineUnchanged", "", "just a line", "just a line"},
                      WrapCase{"WrapsAtTheWidth", "WrapLineLength=10\r\n",
                               "the quick\r\nbrown fox jumps", "the quick\r\nbrown fox\r\njumps"},
                      WrapCase{"LeadingBlanksGo", "", "   indented", "indented"},
                      // Wrapping works whatever TextWrap says.
                      WrapCase{"TextWrapOff", "TextWrap=0\r\nWrapLineLength=5\r\n", "aaa bbb",
                               "aaa\r\nbbb"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Records, WrapWithNoSelectionStillRebuildsAndSaves) {
  MainWindowFixture f("", HistoryBytes({"a\r\nb"}));
  ClearRowSelection(SelectedRow());
  ASSERT_TRUE(DeleteFileW(f.HistoryFile().c_str()));
  f.Command(ID_WrapItemNow);
  EXPECT_EQ(ReadBytes(f.HistoryFile()), HistoryBytes({"a\r\nb"}));
  EXPECT_EQ(SelectedRow(), 0);
}

TEST(Records, WrapPassesTheRecordThroughTheAnsiCodePage) {
  MainWindowFixture f("", HistoryBytes({"x"}));
  const std::wstring record = RecordText(1);
  History.Replace(1,
                  AnsiFromWide(record.substr(0, record.size() - 1) + L"caf\u00e9 \u0100\r\nnext"));
  SelectRow(1);
  f.Command(ID_WrapItemNow);
  const std::wstring content = RecordContent(RecordText(1));
  EXPECT_EQ(content, ThroughAnsi(L"caf\u00e9 \u0100 next"));
  EXPECT_EQ(content.substr(0, 5), L"caf\u00e9 ");          // representable: kept
  EXPECT_EQ(content.find(L'\u0100'), std::wstring::npos);  // not representable: replaced
}
