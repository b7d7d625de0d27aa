// Copying records back to the clipboard, saving one to a file, and the record edits, in the real
// main window.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "beep_counter.h"
#include "commands/command_ids.h"
#include "history/history_store.h"
#include "mainwindow/main_window.h"
#include "platform/text.h"
#include "settings/settings_file.h"
#include "test_support.h"
#include "view/history_list.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

const std::vector<std::string> Five = {"one", "two", "three", "four", "five"};

std::wstring ClipboardText() {
  std::wstring text;
  for (int i = 0; i < 50 && !OpenClipboard(nullptr); ++i) Sleep(10);
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = p;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// The row whose Item column shows the record number, or 0.
int RowOfRecord(int number) {
  for (int row = 1; row <= RowCount(); ++row)
    if (CellText(row, 1) == L" " + std::to_wstring(number)) return row;
  return 0;
}

void CheckRecords(const std::vector<int>& numbers) {
  for (int n : numbers) SetRowChecked(RowOfRecord(n), true);
}

// The Content column of every row, top to bottom.
std::vector<std::wstring> Contents() {
  std::vector<std::wstring> out;
  for (int row = 1; row <= RowCount(); ++row) out.push_back(CellText(row, 2));
  return out;
}

std::vector<std::string> Without(const std::vector<std::string>& contents,
                                 const std::vector<int>& numbers) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    bool gone = false;
    for (int n : numbers) gone |= static_cast<std::size_t>(n) == i + 1;
    if (!gone) out.push_back(contents[i]);
  }
  return out;
}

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

// A window of the test's own that counts the clipboard updates it is told of.
class ClipboardWatcher {
 public:
  ClipboardWatcher() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ScrapkeepTestClipboardWatcher";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              wc.hInstance, nullptr);
    listening_ = AddClipboardFormatListener(window_) != 0;
    Updates() = 0;
  }
  ~ClipboardWatcher() {
    RemoveClipboardFormatListener(window_);
    DestroyWindow(window_);
  }
  ClipboardWatcher(const ClipboardWatcher&) = delete;
  ClipboardWatcher& operator=(const ClipboardWatcher&) = delete;
  bool Listening() const { return listening_; }
  int Count() const { return Updates(); }

 private:
  static int& Updates() {
    static int n = 0;
    return n;
  }
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_CLIPBOARDUPDATE) ++Updates();
    return DefWindowProcW(w, m, wp, lp);
  }
  HWND window_ = nullptr;
  bool listening_ = false;
};

TEST(Records, CopyingBackAddsNoRecordWhileCapturing) {
  // Clipboard updates reach every listener together: once the test's own watcher has been told
  // of the copy, the main window has been told too.
  ClipboardWatcher watcher;
  ASSERT_TRUE(watcher.Listening());
  SetClipboardTextAsOther(L"already there");
  MainWindowFixture f("AutoCapture=1\r\nShowCheckBoxes=0\r\n", HistoryBytes(Five));
  Pump();
  const int before = RecordCount();  // the start offers what the clipboard holds
  const std::string file = ReadBytes(f.HistoryFile());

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
    Pump();
    EXPECT_EQ(ClipboardText(), L"two");
    EXPECT_EQ(RecordCount(), before);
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
  // The file on disk is made to differ from memory, so that the rewrite shows even when the
  // record does not change.
  WriteBytes(f.HistoryFile(), "stale");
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
  WriteBytes(f.HistoryFile(), "stale");
  f.Command(ID_WrapItemNow);
  EXPECT_EQ(ReadBytes(f.HistoryFile()), HistoryBytes({"a\r\nb"}));
  EXPECT_EQ(SelectedRow(), 0);
}

TEST(Records, WrapPassesTheRecordThroughTheAnsiCodePage) {
  MainWindowFixture f("", HistoryBytes({"x"}));
  History[1] = History[1].substr(0, History[1].size() - 1) + L"caf\u00e9 \u0100\r\nnext";
  SelectRow(1);
  f.Command(ID_WrapItemNow);
  const std::wstring content = RecordContent(History[1]);
  EXPECT_EQ(content, ThroughAnsi(L"caf\u00e9 \u0100 next"));
  EXPECT_EQ(content.substr(0, 5), L"caf\u00e9 ");          // representable: kept
  EXPECT_EQ(content.find(L'\u0100'), std::wstring::npos);  // not representable: replaced
}

// ---- Save As -----------------------------------------------------------------------------------

namespace {

// Control identifiers of the file dialogs (cmb13, edt1 and cmb1 of the platform's dlgs.h).
constexpr int FileNameCombo = 0x47c;
constexpr int FileNameBox = 0x480;
constexpr int FileTypeCombo = 0x470;

bool IsClass(HWND w, const wchar_t* name) {
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  return lstrcmpiW(cls, name) == 0;
}

std::wstring TextOf(HWND w) {
  wchar_t buf[1024] = {};
  GetWindowTextW(w, buf, 1024);
  return buf;
}

HWND FirstEditInside(HWND parent) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (IsClass(c, L"Edit")) return c;
    if (HWND inner = FirstEditInside(c)) return inner;
  }
  return nullptr;
}

// The file name box of an explorer-style file dialog.
HWND FileNameEdit(HWND dialog) {
  if (HWND combo = GetDlgItem(dialog, FileNameCombo))
    return IsClass(combo, L"Edit") ? combo : FirstEditInside(combo);
  return GetDlgItem(dialog, FileNameBox);
}

struct WindowSearch {
  DWORD pid;
  HWND owner;  // null: any owner
  bool box;    // a message box (static text 0xFFFF) rather than a file dialog
  HWND found;
};

BOOL CALLBACK FindDialog(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<WindowSearch*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != s->pid || !IsClass(w, L"#32770") || !IsWindowVisible(w)) return TRUE;
  if (s->owner && GetWindow(w, GW_OWNER) != s->owner) return TRUE;
  const bool box = GetDlgItem(w, 0xFFFF) && !FileNameEdit(w);
  if (box == s->box && (box || FileNameEdit(w))) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

HWND FindOwnDialog(HWND owner, bool box) {
  WindowSearch s{GetCurrentProcessId(), owner, box, nullptr};
  EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// Answers the save dialog from a thread of its own: notes what it shows, types a name and
// presses Save (or Cancel), and answers the replace prompt. Whatever happens, every dialog of
// the process is closed after a time limit, so no test can hang on one.
class SaveDialogDriver {
 public:
  SaveDialogDriver(std::wstring name, bool save, int promptAnswer = IDYES)
      : name_(std::move(name)), save_(save), promptAnswer_(promptAnswer), owner_(MainDialog) {
    InitializeCriticalSection(&lock_);
    thread_ = std::thread([this] { Run(); });
  }
  ~SaveDialogDriver() {
    stop_ = true;
    thread_.join();
    DeleteCriticalSection(&lock_);
  }
  SaveDialogDriver(const SaveDialogDriver&) = delete;
  SaveDialogDriver& operator=(const SaveDialogDriver&) = delete;

  int Dialogs() const { return dialogs_; }
  int Prompts() const { return prompts_; }
  RECT Place() const { return Get(place_); }
  std::wstring Title() const { return Get(title_); }
  std::wstring Proposed() const { return Get(proposed_); }
  std::wstring Filter() const { return Get(filter_); }

 private:
  template <typename T>
  T Get(const T& field) const {
    EnterCriticalSection(&lock_);
    T copy = field;
    LeaveCriticalSection(&lock_);
    return copy;
  }

  void Answer(HWND dialog) {
    HWND edit = FileNameEdit(dialog);
    // The dialog fills its boxes and places itself while it starts; wait for the name.
    for (int i = 0; i < 200 && TextOf(edit).empty(); ++i) Sleep(10);
    Sleep(100);
    RECT r{};
    GetWindowRect(dialog, &r);
    std::wstring filter;
    if (HWND types = GetDlgItem(dialog, FileTypeCombo)) {
      const int n = static_cast<int>(SendMessageW(types, CB_GETCOUNT, 0, 0));
      for (int i = 0; i < n; ++i) {
        wchar_t item[256] = {};
        SendMessageW(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
        filter += std::wstring(i ? L"|" : L"") + item;
      }
    }
    EnterCriticalSection(&lock_);
    place_ = r;
    title_ = TextOf(dialog);
    proposed_ = TextOf(edit);
    filter_ = filter;
    LeaveCriticalSection(&lock_);
    if (save_) {
      SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name_.c_str()));
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    } else {
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    }
    ++dialogs_;
  }

  void Run() {
    const DWORD start = GetTickCount();
    HWND dialog = nullptr;
    while (!stop_) {
      if (GetTickCount() - start > 20000) {
        // Out of time: close whatever is still open.
        for (bool box : {true, false})
          if (HWND w = FindOwnDialog(nullptr, box)) PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
      } else if (!dialog) {
        if ((dialog = FindOwnDialog(owner_, false))) Answer(dialog);
      } else if (HWND prompt = FindOwnDialog(dialog, true)) {
        PostMessageW(prompt, WM_COMMAND, MAKEWPARAM(promptAnswer_, BN_CLICKED), 0);
        for (int i = 0; i < 200 && IsWindow(prompt) && IsWindowVisible(prompt); ++i) Sleep(10);
        ++prompts_;
        // A refused replacement leaves the dialog open: give up on it.
        if (promptAnswer_ != IDYES) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      }
      Sleep(20);
    }
  }

  std::wstring name_;
  bool save_;
  int promptAnswer_;
  HWND owner_;
  std::atomic<bool> stop_{false};
  std::atomic<int> dialogs_{0}, prompts_{0};
  mutable CRITICAL_SECTION lock_;
  RECT place_{};
  std::wstring title_, proposed_, filter_;
  std::thread thread_;
};

// A fixture whose export file is proposed inside its own folder.
std::string ExportIni(const MainWindowFixture& f) {
  return "Ask=0\r\nExportFile=" + AnsiFromWide(f.Dir().File(L"export.txt")) + "\r\n";
}

}  // namespace

TEST(Records, SaveAsWritesTheContentBytesOnly) {
  MainWindowFixture f("", HistoryBytes({"first", "word", "x\r\ny\r\n"}), false);
  WriteBytes(f.IniFile(), "[All]\r\nAutoCapture=0\r\n" + ExportIni(f));
  f.Start();
  struct Case {
    int record;
    std::string bytes;
  };
  for (const Case& c : {Case{2, "word"}, Case{3, "x\r\ny\r\n"}}) {
    SCOPED_TRACE(c.record);
    const std::wstring target = f.Dir().File(L"saved" + std::to_wstring(c.record) + L".txt");
    ClearRowSelection(SelectedRow());
    SelectRow(RowOfRecord(c.record));
    SaveDialogDriver driver(target, true);
    f.Command(ID_SaveItemAs);
    EXPECT_EQ(driver.Dialogs(), 1);
    EXPECT_EQ(ReadBytes(target), c.bytes);
  }
  // The chosen name is not kept: the export name stays as it was.
  EXPECT_EQ(std::wstring(Settings.ExportFile), f.Dir().File(L"export.txt"));
}

TEST(Records, SaveAsDialogIsPlacedAndProposesTheExportName) {
  MainWindowFixture f("", HistoryBytes({"word"}), false);
  WriteBytes(f.IniFile(), "[All]\r\nAutoCapture=0\r\n" + ExportIni(f));
  f.Start();
  SelectRow(1);
  RECT main{};
  GetWindowRect(MainDialog, &main);
  SaveDialogDriver driver(L"", false);
  f.Command(ID_SaveItemAs);
  ASSERT_EQ(driver.Dialogs(), 1);
  EXPECT_EQ(driver.Place().left, main.left + 100);
  EXPECT_EQ(driver.Place().top, main.top + 100);
  EXPECT_EQ(driver.Title(), L"Save As");  // the platform's own title
  const std::wstring proposed = driver.Proposed();
  EXPECT_EQ(proposed.substr(proposed.find_last_of(L'\\') + 1), L"export.txt");
  EXPECT_NE(driver.Filter().find(L"Text Files"), std::wstring::npos) << driver.Filter();
  EXPECT_EQ(driver.Filter().find(L'|'), std::wstring::npos) << "one filter entry";
  // Cancelled: nothing written.
  EXPECT_FALSE(Exists(f.Dir().File(L"export.txt")));
}

TEST(Records, SaveAsAddsTheDefaultExtension) {
  MainWindowFixture f("", HistoryBytes({"word"}), false);
  WriteBytes(f.IniFile(), "[All]\r\nAutoCapture=0\r\n" + ExportIni(f));
  f.Start();
  SelectRow(1);
  SaveDialogDriver driver(f.Dir().File(L"plain"), true);
  f.Command(ID_SaveItemAs);
  EXPECT_EQ(ReadBytes(f.Dir().File(L"plain.txt")), "word");
  EXPECT_FALSE(Exists(f.Dir().File(L"plain")));
}

TEST(Records, SaveAsOverAnExistingFileAsksAndReplacesIt) {
  MainWindowFixture f("", HistoryBytes({"new"}), false);
  WriteBytes(f.IniFile(), "[All]\r\nAutoCapture=0\r\n" + ExportIni(f));
  f.Start();
  SelectRow(1);
  const std::wstring target = f.Dir().File(L"existing.txt");
  WriteBytes(target, "a much longer old content");
  {
    SaveDialogDriver refuse(target, true, IDNO);
    f.Command(ID_SaveItemAs);
    EXPECT_EQ(refuse.Prompts(), 1);
  }
  EXPECT_EQ(ReadBytes(target), "a much longer old content");
  SaveDialogDriver driver(target, true, IDYES);
  f.Command(ID_SaveItemAs);
  EXPECT_EQ(driver.Prompts(), 1);
  EXPECT_EQ(ReadBytes(target), "new");  // replaced, not appended to
}

TEST(Records, SaveAsWithNoSelectedRowShowsNoDialog) {
  MainWindowFixture f("", HistoryBytes({"word"}));
  ClearRowSelection(SelectedRow());
  BeepCounter beeps;
  SaveDialogDriver driver(L"", false);
  f.Command(ID_SaveItemAs);
  EXPECT_EQ(driver.Dialogs(), 0);
  EXPECT_EQ(beeps.Count(), 0);
}

TEST(Records, SaveAsNamePassesThroughTheAnsiCodePage) {
  MainWindowFixture f("", HistoryBytes({"word"}), false);
  WriteBytes(f.IniFile(), "[All]\r\nAutoCapture=0\r\n" + ExportIni(f));
  f.Start();
  SelectRow(1);
  // U+0101 is not in the code page; the platform replaces it in the name that is used.
  const std::wstring chosen = f.Dir().File(L"caf\u00e9 \u0101.txt");
  const std::wstring used = ThroughAnsi(chosen);
  ASSERT_NE(used, chosen);
  ASSERT_EQ(used.find(L'?'), std::wstring::npos) << "the replacement must make a valid name";
  SaveDialogDriver driver(chosen, true);
  f.Command(ID_SaveItemAs);
  EXPECT_EQ(ReadBytes(used), "word");
  EXPECT_FALSE(Exists(chosen));
}
