// Commands routed by the main window's procedure, its start and end, and clipboard capture.
#include <gtest/gtest.h>

#include "record_text.h"

#include <atomic>
#include <thread>

#include "capture/clipboard_capture.h"
#include "capture/clipboard_reader.h"
#include "capture/clipboard_text.h"
#include "commands/command_ids.h"
#include "history/history_store.h"
#include "mainwindow/main_window.h"
#include "settings/settings_file.h"
#include "test_support.h"
#include "view/history_list.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

// Drives the main window with commands, closes and clipboard changes, and checks the outcome in
// the list's rows, the record count, the status text and the bytes of the settings and history
// files. A test builds its own MainWindowFixture from settings text and history bytes, so it
// begins from a known state. The capture tests change the clipboard in another program's name and
// let the notifications be handled before they count records. Saves made by captures run on a
// writer thread, so a test must wait for them before it reads the history file.
const std::wstring S = L"03-07-2024  14:05:09";

std::string IniOf(const MainWindowFixture& f) {
  return ReadBytes(f.IniFile());
}

TEST(Dispatch, PasteCapturesTheClipboardListsSelectsAndSaves) {
  MainWindowFixture f("", HistoryBytes({"old"}));
  SetClipboardTextAsOther(L"pasted text");
  f.Command(ID_PasteClipboard);
  ASSERT_EQ(RecordCount(), 2);
  EXPECT_EQ(CellText(2, 2), L"pasted text");
  EXPECT_EQ(SelectedRow(), 2);
  // Read without waiting for the writer thread: a paste by command must be on disk by the time
  // f.Command returns. The text is 11 bytes long, so the comparison also shows that nothing
  // follows it in the file.
  const std::string bytes = ReadBytes(f.HistoryFile());
  EXPECT_EQ(bytes.substr(bytes.size() - 11), "pasted text");
  f.Command(ID_ToolPaste);
  EXPECT_EQ(RecordCount(), 3) << "the toolbar twin pastes the same text again";
}

TEST(Dispatch, ReloadReadsTheFileAgain) {
  MainWindowFixture f("", HistoryBytes({"a"}));
  // The file is changed behind the program's back, so the new rows can come only from the reload.
  WriteBytes(f.HistoryFile(), HistoryBytes({"a", "b", "c"}));
  f.Command(ID_Reload);
  EXPECT_EQ(RowCount(), 3);
  EXPECT_EQ(SelectedRow(), 3);
  WriteBytes(f.HistoryFile(), "");
  f.Command(ID_ToolReload);
  EXPECT_EQ(RowCount(), 0);
  EXPECT_EQ(f.Status(), L"Items: 0");
}

// A reload rebuilds the list for any count it finds, and selects the most recent record.
TEST(Dispatch, ReloadRebuildsTheListForEveryCountFound) {
  // The cases cover a longer file, a shorter one, one of equal length with other texts, and an
  // empty one, where selected is 0 for no row.
  const struct {
    std::vector<std::string> before, after;
    int selected;
  } cases[] = {{{"a"}, {"a", "b", "c"}, 3},
               {{"a", "b", "c"}, {"only"}, 1},
               {{"a", "b"}, {"x", "y"}, 2},
               {{"a", "b", "c"}, {}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after.size());
    MainWindowFixture f("", HistoryBytes(c.before));
    WriteBytes(f.HistoryFile(), HistoryBytes(c.after));
    f.Command(ID_Reload);
    ASSERT_EQ(RowCount(), static_cast<int>(c.after.size()));
    // Rows count from 1 and the vector from 0, so row 1 is checked against after[0]. The texts are
    // ASCII, so widening them byte by byte is exact.
    for (int row = 1; row <= RowCount(); ++row)
      EXPECT_EQ(CellText(row, 2), std::wstring(c.after[row - 1].begin(), c.after[row - 1].end()));
    EXPECT_EQ(SelectedRow(), c.selected);
  }
}

// A history file whose name is outside the code page is the same file in the next run.
TEST(Dispatch, AHistoryFileNamedOutsideTheCodePageIsKeptAcrossRuns) {
  // The last argument holds back the start, so both files can be written before f.Start() reads
  // them.
  MainWindowFixture f("", "", false);
  const std::wstring history = f.Dir().File(L"\u4e2d\u0101 history.txt");
  // The leading U+FEFF marks the settings as UTF-16, which can carry the name whole. AutoCapture=0
  // keeps clipboard text out of the history, or the byte comparison at the end would fail.
  const std::wstring ini = L"\xFEFF[All]\r\nAutoCapture=0\r\nHistoryFile=" + history + L"\r\n";
  WriteBytes(f.IniFile(),
             std::string(reinterpret_cast<const char*>(ini.data()), ini.size() * sizeof(wchar_t)));
  WriteBytes(history, HistoryBytes({"kept", "records"}));
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    // Settings and records are dropped from memory so that what the run shows must come from the
    // files. Runs 2 and 3 read the settings that the previous f.Close() wrote, which is where a
    // name squeezed through the code page would be lost.
    ClearSettings();
    History.Clear();
    f.Start();
    EXPECT_EQ(std::wstring(Settings.HistoryFile), history);
    EXPECT_EQ(RecordCount(), 2);
    f.Close();
  }
  EXPECT_EQ(ReadBytes(history), HistoryBytes({"kept", "records"}));
}

TEST(Dispatch, OptionCommandsRebuildTheList) {
  // Both records have two lines, so showing context turns 2 rows into 4 and hiding it turns them
  // back into 2.
  MainWindowFixture f("", HistoryBytes({"a\r\na2", "b\r\nb2"}));
  SelectRow(1);
  f.Command(ID_ShowContext);
  EXPECT_EQ(RowCount(), 4);
  EXPECT_EQ(SelectedRow(), 1) << "the same record is selected again";
  EXPECT_EQ(Settings.ShowContext, 1);
  ClearRowSelection(1);
  f.Command(ID_ToolContext);
  EXPECT_EQ(RowCount(), 2);
  EXPECT_EQ(SelectedRow(), 0) << "no row was selected, none is afterwards";
  // Unlike the context switch, a change of order selects the most recent record even when nothing
  // was selected: record 2, which is row 1 with the newest on top.
  f.Command(ID_RecentOnTop);
  EXPECT_EQ(CellText(1, 1), L" 2");
  EXPECT_EQ(SelectedRow(), 1);
  // This command switches the order back: record 1 returns to the first row, and the selected
  // record 2 is now in row 2.
  f.Command(ID_ToolSettings);
  EXPECT_EQ(CellText(1, 1), L" 1");
  EXPECT_EQ(SelectedRow(), 2);
}

TEST(Dispatch, CheckBoxSwitchKeepsRowsAndWidensTheFirstColumn) {
  MainWindowFixture f("", HistoryBytes({"a", "b"}));
  f.Command(ID_ShowCheckBoxes);
  EXPECT_TRUE(SendMessageW(ListView, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES);
  EXPECT_EQ(RowCount(), 2);
  f.Command(ID_CheckAll);
  EXPECT_TRUE(RowChecked(1));
  f.Command(ID_ShowCheckBoxes);
  // Just the check box bit may go. Writing the whole extended style anew would lose full-row
  // selection, grid lines or double buffering, and the masked comparison would show it.
  const auto ex = SendMessageW(ListView, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
  EXPECT_FALSE(ex & LVS_EX_CHECKBOXES);
  EXPECT_TRUE((ex & (LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER)) ==
              (LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER));
  EXPECT_EQ(RowCount(), 2);
}

TEST(Dispatch, UnselectAndTheDialogKeysDoNothingElse) {
  MainWindowFixture f("", HistoryBytes({"a", "b"}));
  SelectRow(2);
  f.Command(ID_Unselect);
  EXPECT_EQ(SelectedRow(), 0);
  f.Command(ID_Unselect);
  // Enter and Esc in a dialog arrive as IDOK and IDCANCEL; neither may close the main window.
  f.Command(IDOK);
  f.Command(IDCANCEL);
  f.Command(ID_Separator);
  EXPECT_TRUE(IsWindow(MainDialog));
  EXPECT_EQ(RowCount(), 2);
}

TEST(Dispatch, ExitWritesTheSettingsWithTheSelectedRow) {
  MainWindowFixture f("Left=100\r\nTop=80\r\n", HistoryBytes({"a", "b", "c"}));
  SelectRow(3);
  f.Command(ID_Exit);
  EXPECT_FALSE(IsWindow(MainDialog));
  const std::string ini = IniOf(f);
  EXPECT_NE(ini.find("LastSelected= 3\r\n"), std::string::npos);
  // A match at offset 0 means the file opens with this section and these keys in this order. The
  // settings gave a place but no size, so 620 by 250 is the default client size.
  EXPECT_EQ(ini.find("[All]\r\nLeft= 100\r\nTop= 80\r\nWidth= 620\r\nHeight= 250\r\nHistoryFile="),
            0u);
}

TEST(Dispatch, ClosingWithNoSelectionStoresRowOneAndMaximisedWritesNoPlace) {
  MainWindowFixture f("", HistoryBytes({"a", "b"}));
  // The list starts with a row selected, so the selection must be cleared to reach the case where
  // none is stored as row 1 rather than 0.
  ClearRowSelection(SelectedRow());
  ShowWindow(MainDialog, SW_MAXIMIZE);
  f.Close();
  const std::string ini = IniOf(f);
  EXPECT_NE(ini.find("LastSelected= 1\r\n"), std::string::npos);
  EXPECT_EQ(ini.find("Left="), std::string::npos);
  EXPECT_EQ(ini.find("Width="), std::string::npos);
  // With the four place keys left out, HistoryFile comes directly after the section header.
  EXPECT_EQ(ini.find("[All]\r\nHistoryFile="), 0u);
}

TEST(Dispatch, SettingsAreReadAtStart) {
  MainWindowFixture f("Width=500\r\nHeight=300\r\nShowCheckBoxes=1\r\nFontSize=12\r\n");
  RECT r{};
  GetClientRect(MainDialog, &r);
  // Width and Height in the settings are those of the client area, not of the window with its
  // frame.
  EXPECT_EQ(r.right, 500);
  EXPECT_EQ(r.bottom, 300);
  EXPECT_TRUE(SendMessageW(ListView, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES);
  LOGFONTW lf{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(ListView, WM_GETFONT, 0, 0)), sizeof(lf), &lf);
  // Points become pixels at the screen's resolution: 12 points at 96 dots per inch give 12 * 96 /
  // 72 = 16. The minus sign asks for character height rather than cell height.
  EXPECT_EQ(lf.lfHeight, -MulDiv(12, GetDeviceCaps(GetDC(nullptr), LOGPIXELSY), 72));
}

TEST(Dispatch, MissingHistoryFileIsCreatedEmpty) {
  MainWindowFixture f;
  EXPECT_TRUE(Exists(f.HistoryFile()));
  EXPECT_EQ(ReadBytes(f.HistoryFile()), "");
  // The text at start has other spacing than the "Items: 0" shown after an empty reload.
  EXPECT_EQ(f.Status(), L"Items:  0   ");
}

// --- capture through the clipboard listener ---

void EmptyTheClipboard() {
  // With AutoCapture on, text already on the clipboard is captured at start, so tests that count
  // from zero empty it first. A failed ASSERT here leaves just this helper; the calling test goes
  // on.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
}

// The record count once every clipboard change made so far has been handled; the count expected
// is named at the call for its reader.
int CountAfterQuiet(int /*expected*/) {
  Settle();
  return RecordCount();
}

TEST(Capture, JoiningCapturesWhatIsOnTheClipboardAndEachChangeOnce) {
  // Set before the window exists, so record 2 must come from the start itself and not from a
  // change seen later.
  SetClipboardTextAsOther(L"on the clipboard at start");
  MainWindowFixture f("AutoCapture=1\r\n", HistoryBytes({"earlier"}));
  EXPECT_EQ(CountAfterQuiet(2), 2);
  EXPECT_EQ(RecordContent(RecordText(2)), L"on the clipboard at start");
  SetClipboardTextAsOther(L"next");
  EXPECT_EQ(CountAfterQuiet(3), 3);
  SetClipboardTextAsOther(L"next");
  EXPECT_EQ(CountAfterQuiet(4), 4) << "the same text twice is two records";
  EXPECT_EQ(SelectedRow(), 4);
  WaitForHistoryWrites();  // the captures' saves run on the writer thread
  const std::string bytes = ReadBytes(f.HistoryFile());
  // With fewer than 4 bytes the subtraction below would wrap round and substr would throw.
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(bytes.size() - 4), "next");
}

TEST(Capture, SwitchingOffStopsAndSwitchingOnCapturesOnce) {
  EmptyTheClipboard();
  MainWindowFixture f("AutoCapture=1\r\n");
  SetClipboardTextAsOther(L"one");
  EXPECT_EQ(CountAfterQuiet(1), 1);
  f.Command(ID_AutoCapture);
  SetClipboardTextAsOther(L"while off");
  EXPECT_EQ(CountAfterQuiet(2), 1);
  // Switching on captures what the clipboard holds at that moment, so the text copied while off
  // becomes record 2 now, and once only.
  f.Command(ID_ToolAutoCapture);
  EXPECT_EQ(CountAfterQuiet(2), 2);
  EXPECT_EQ(RecordContent(RecordText(2)), L"while off");
}

TEST(Capture, TheProgramsOwnWritesAreNotCaptured) {
  EmptyTheClipboard();
  MainWindowFixture f("AutoCapture=1\r\n");
  SetClipboardTextAsOther(L"theirs");
  EXPECT_EQ(CountAfterQuiet(1), 1);
  // Emptying and placing are two clipboard changes by the program itself; neither may add a
  // record.
  EmptyClipboardNow();
  PlaceClipboardText(L"ours");
  EXPECT_EQ(CountAfterQuiet(2), 1);
  // Ignoring its own write must not make the program miss the next change by someone else.
  SetClipboardTextAsOther(L"theirs again");
  EXPECT_EQ(CountAfterQuiet(2), 2);
}

TEST(Capture, APictureRebuildsSelectsAndSavesWithoutARecord) {
  EmptyTheClipboard();
  MainWindowFixture f("AutoCapture=1\r\n", HistoryBytes({"a", "b"}));
  Settle();
  ASSERT_EQ(RecordCount(), 2);
  // The selection and the file are both removed first, so their return proves that the list was
  // rebuilt and the history saved; the record count cannot show it, as a picture adds no record.
  ClearRowSelection(SelectedRow());
  DeleteFileW(f.HistoryFile().c_str());
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // The clipboard owns the bitmap once it is set, so the test does not delete it.
  SetClipboardData(CF_BITMAP, CreateCompatibleBitmap(GetDC(nullptr), 4, 4));
  CloseClipboard();
  PumpUntil([&] { return Exists(f.HistoryFile()); });
  EXPECT_EQ(ReadBytes(f.HistoryFile()), HistoryBytes({"a", "b"})) << "the history was rewritten";
  EXPECT_EQ(RecordCount(), 2);
  EXPECT_EQ(SelectedRow(), 2) << "the most recent record is selected again";
}

// A copy after the history file was taken away starts the history anew, by the paste and by
// the listener alike: the list and the status show the new record alone.
TEST(Capture, ACopyAfterTheFileWentStartsTheHistoryAndTheListAnew) {
  for (const bool listening : {false, true}) {
    SCOPED_TRACE(listening ? "listener" : "paste");
    EmptyTheClipboard();
    MainWindowFixture f(listening ? "AutoCapture=1\r\n" : "AutoCapture=0\r\n",
                        HistoryBytes({"a", "b", "c"}));
    Settle();
    ASSERT_EQ(RowCount(), 3);
    ASSERT_TRUE(DeleteFileW(f.HistoryFile().c_str()));
    SetClipboardTextAsOther(L"after the file went");
    if (listening)
      PumpUntil([] { return RowCount() == 1; });
    else
      f.Command(ID_PasteClipboard);
    ASSERT_EQ(RecordCount(), 1);
    EXPECT_EQ(RowCount(), 1);
    EXPECT_EQ(CellText(1, 2), L"after the file went");
    EXPECT_EQ(f.Status().substr(0, 12), L"Items:  1   ");
    WaitForHistoryWrites();
    const std::string bytes = ReadBytes(f.HistoryFile());
    EXPECT_EQ(bytes.find("-.-.-.-. "), bytes.rfind("-.-.-.-. ")) << "one record on disk";
    EXPECT_EQ(bytes.substr(bytes.size() - 19), "after the file went");
  }
}

}  // namespace

namespace {

// Another program may hold the clipboard open for a moment right after changing it.
TEST(Capture, WaitsBrieflyForAnotherHolderOfTheClipboard) {
  EmptyTheClipboard();
  MainWindowFixture f("AutoCapture=1\r\n");
  ClipboardHolder holder;
  // Held from the change on, and let go once the program has found it held.
  OpenClipboardWatch watch([&] { holder.Release(); }, ClipboardReaderThreadForTesting());
  ASSERT_TRUE(watch.Active());
  // The reader finds the clipboard held when it comes to read the change.
  std::atomic<bool> first{true}, held{false};
  SetClipboardReadPauseForTesting([&] {
    if (first.exchange(false)) held = holder.Hold();
  });
  SetClipboardTextAsOther(L"held a moment");
  PumpUntil([] { return RecordCount() >= 1; });
  SetClipboardReadPauseForTesting(nullptr);
  ASSERT_TRUE(held);
  EXPECT_GE(watch.Failures(), 1) << "the program found the clipboard held";
  EXPECT_EQ(CountAfterQuiet(1), 1);
  ASSERT_EQ(RecordCount(), 1);
  EXPECT_EQ(RecordContent(RecordText(1)), L"held a moment");
}

}  // namespace
