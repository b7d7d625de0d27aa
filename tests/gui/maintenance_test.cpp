// Clearing and reducing the history, the number prompts, the sample data, viewing a record and
// the font choice, in the real window.
#include <gtest/gtest.h>

#include "record_text.h"

#include <tuple>

#include "commands/command_ids.h"
#include "history/history_copy.h"
#include "history/history_store.h"
#include "mainwindow/main_window.h"
#include "mainwindow/maintenance.h"
#include "platform/text.h"
#include "settings/settings_file.h"
#include "test_support.h"
#include "view/history_list.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

RECT MainRect() {
  return ScreenRect(MainDialog);
}

// The editor's window that names a file holding `part` in its caption, once it does: an editor
// names its file there only once it has opened it, and one a test before closed may still be
// going. Nothing when none comes.
HWND EditorShowing(const wchar_t* part) {
  HWND found = nullptr;
  PumpUntil([&] {
    for (HWND w = FindWindowW(L"Notepad", nullptr); w;
         w = FindWindowExW(nullptr, w, L"Notepad", nullptr))
      if (WindowText(w).find(part) != std::wstring::npos) {
        found = w;
        return true;
      }
    return false;
  });
  return found;
}

// The texts run from "record 1" upwards, so Numbered(10) is exactly the first ten records of
// Numbered(25). The reduce tests compare whole files on that basis.
std::vector<std::string> Numbered(int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back("record " + std::to_string(i));
  return out;
}

TEST(Maintenance, ClearAsksBesideTheWindowAndEmptiesEverything) {
  MainWindowFixture f("Left=100\r\nTop=90\r\n", HistoryBytes({"a", "b"}));
  {
    // Each answerer lives in its own block, so the one that presses Cancel is gone before the next
    // one presses OK.
    BoxAnswerer cancel(IDCANCEL);
    f.Command(ID_ClearHistory);
    ASSERT_TRUE(cancel.WaitForBox());
    EXPECT_EQ(cancel.LastCaption(), L"Clear History File");
    EXPECT_EQ(cancel.LastText(), L"Are you sure?");
    EXPECT_EQ(cancel.LastRect().left, MainRect().left + 75);
    EXPECT_EQ(cancel.LastRect().top, MainRect().top + 75);
  }
  EXPECT_EQ(RecordCount(), 2);
  {
    BoxAnswerer ok(IDOK);
    // Another command leads to the same question, and this time the OK lets the clearing go ahead.
    f.Command(ID_ToolClear);
    EXPECT_TRUE(ok.WaitForBox());
  }
  EXPECT_EQ(RecordCount(), 0);
  EXPECT_EQ(RowCount(), 0);
  EXPECT_EQ(f.Status(), L"Items: 0");
  EXPECT_EQ(ReadBytes(f.HistoryFile()), "");
  BoxAnswerer none(IDOK);
  f.Command(ID_ClearHistory);
  Settle();
  EXPECT_EQ(none.Count(), 0) << "nothing to clear, nothing asked";
}

TEST(Maintenance, ReduceKeepsTheOldestRecordsAndFollowsTheSelection) {
  // No MaxItems is given, so the count of 10 expected below is the default one.
  MainWindowFixture f("Ask=0\r\n", HistoryBytes(Numbered(25)));
  SelectRecordRow(18);
  f.Command(ID_ReduceHistory);
  EXPECT_EQ(RecordCount(), 10);
  // Record 18 is not among the ten kept, so the selection falls back to the last of them.
  EXPECT_EQ(SelectedRow(), 10);
  EXPECT_EQ(ReadBytes(f.HistoryFile()), HistoryBytes(Numbered(10)));
  // The backup holds the ten records kept, not the 25 there were before the reduce.
  EXPECT_EQ(ReadBytes(f.HistoryFile() + L".bak"), HistoryBytes(Numbered(10)));
}

// After a reduce the selection stays on its record, or goes to the last one kept.
TEST(Maintenance, ReduceSelectsTheSmallerOfTheSelectedRecordAndTheCount) {
  const struct {
    int selected;
    // The expected row is the smaller of the two numbers: 18 gives 10, 4 stays 4, and 11, the
    // first record dropped, gives 10. With nothing selected (0) the reduce must not select a row
    // of its own.
    int after;
  } cases[] = {{18, 10}, {4, 4}, {10, 10}, {11, 10}, {1, 1}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selected);
    MainWindowFixture f("Ask=0\r\n", HistoryBytes(Numbered(25)));
    // Clears whatever the start selected, since the case with 0 needs a list without a selection.
    ClearRowSelection(SelectedRow());
    if (c.selected) SelectRecordRow(c.selected);
    f.Command(ID_ReduceHistory);
    ASSERT_EQ(RecordCount(), 10);
    EXPECT_EQ(SelectedRow(), c.after);
  }
}

TEST(Maintenance, ReduceToZeroAndNegativeCounts) {
  MainWindowFixture f("Ask=0\r\nMaxItems=0\r\n", HistoryBytes(Numbered(3)));
  f.Command(ID_ReduceHistory);
  EXPECT_EQ(RecordCount(), 0);
  EXPECT_EQ(ReadBytes(f.HistoryFile()), "");
  // The file was emptied by the first reduce. It is filled again from outside, and the reload
  // brings those three records into the program for the second half.
  WriteBytes(f.HistoryFile(), HistoryBytes(Numbered(3)));
  f.Command(ID_Reload);
  Settings.MaxItems = -2;
  f.Command(ID_ReduceHistory);
  EXPECT_EQ(RecordCount(), 3) << "a negative count reduces nothing";
}

// Answers the value box: checks its place and default, types the answer, presses a button.
struct ValueBoxCase {
  const wchar_t* typed;
  // The id sent to the box in WM_COMMAND, IDOK or IDCANCEL.
  int button;
  // Settings.ContextSize once the box has closed, whether it was changed or left alone.
  int expected;
};

TEST(Maintenance, NumberPromptsReadTheAnswerAsANumber) {
  MainWindowFixture f("Left=120\r\nTop=60\r\nContextSize=5\r\n");
  // The cases share one window and run in this order, each starting from the value the last one
  // left. Leading digits count (12abc gives 12), no digits give 0, and a half goes to the even
  // neighbour: 7.5 gives 8 but 6.5 gives 6. The empty answer and the cancelled 99 both expect 6
  // because the case before them left 6, so a new case put between them would change what they
  // expect.
  const ValueBoxCase cases[] = {{L"8", IDOK, 8},     {L"12abc", IDOK, 12}, {L"abc", IDOK, 0},
                                {L"7.5", IDOK, 8},   {L"6.5", IDOK, 6},    {L"", IDOK, 6},
                                {L"99", IDCANCEL, 6}};
  for (const auto& c : cases) {
    std::wstring shownDefault;
    RECT box{}, edit{};
    // The driver must exist before the command is sent, because the box is answered while
    // f.Command is still running. The button press is posted rather than sent, so this callback
    // has returned before the box acts on it and closes.
    DialogDriver driver(L"Context Size", [&](HWND dlg) {
      shownDefault = WindowText(GetDlgItem(dlg, 101));
      box = ScreenRect(dlg);
      edit = ScreenRect(GetDlgItem(dlg, 101));
      SetWindowTextW(GetDlgItem(dlg, 101), c.typed);
      PostMessageW(dlg, WM_COMMAND, c.button, 0);
    });
    // Read before the command changes it. The box offers the current value with a space in front:
    // " 5" for the first case, then " 8" after the first answer.
    const int before = Settings.ContextSize;
    f.Command(ID_SetContextSize);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(shownDefault, L" " + std::to_wstring(before));
    EXPECT_EQ(box.left, MainRect().left + 40);
    EXPECT_EQ(box.top, MainRect().top + 150);
    EXPECT_EQ(edit.right - edit.left, 50) << "the reshaped edit field";
    EXPECT_EQ(box.right - box.left, 175) << "the narrowed box";
    EXPECT_EQ(Settings.ContextSize, c.expected) << c.typed;
  }
}

TEST(Maintenance, TheOtherTwoPromptsAndTheirTitles) {
  MainWindowFixture f("MaxItems=10\r\nWrapLineLength=80\r\n");
  // Each title both finds the box to answer and is checked by that, as a box with another title
  // would leave the driver not done. The pointer picks the setting that the prompt must change.
  for (auto [id, title, field] :
       {std::tuple{ID_SetReduceCount, L"Reduce History Count", &Settings.MaxItems},
        std::tuple{ID_SetWrapLineLength, L"Wrap Line Length", &Settings.WrapLineLength}}) {
    DialogDriver driver(title, [](HWND dlg) {
      SetWindowTextW(GetDlgItem(dlg, 101), L"-3");
      PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    });
    f.Command(id);
    EXPECT_TRUE(driver.Done()) << title;
    // A negative number is stored as typed. What it means is left to the commands that use the
    // setting.
    EXPECT_EQ(*field, -3) << title;
  }
}

TEST(Maintenance, SampleDataThroughTheCapturePath) {
  MainWindowFixture f("AutoCapture=1\r\nRecentOnTop=1\r\n", HistoryBytes({"old"}));
  Settle();
  {
    BoxAnswerer ok(IDOK);
    f.Command(ID_LoadSampleData);
    EXPECT_EQ(ok.LastCaption(), L"Load Fake Data");
  }
  Settle();  // the notifications of the program's own clipboard writes have been handled
  // The five sample texts replace the history, since "old" is not among the records. The count
  // also shows that the program's own clipboard writes were not captured a second time, although
  // AutoCapture is on.
  ASSERT_EQ(RecordCount(), 5);
  // With the newest on top, row 1 is the fifth text loaded and row 5 the first.
  EXPECT_EQ(CellText(1, 2), L"It is hammer time");
  EXPECT_EQ(SelectedRow(), 1);
  EXPECT_EQ(CellText(5, 2), L"This is the first line");
  EXPECT_EQ(CellText(5, 3), L" 1");
  // The clipboard must be open while its data is read. The handle belongs to the clipboard, so it
  // is unlocked afterwards but not freed.
  ASSERT_TRUE(OpenClipboard(nullptr));
  const auto* text = static_cast<const wchar_t*>(GlobalLock(GetClipboardData(CF_UNICODETEXT)));
  EXPECT_STREQ(text, L"It is hammer time");
  GlobalUnlock(GetClipboardData(CF_UNICODETEXT));
  CloseClipboard();
}

TEST(Maintenance, SampleDataRespectsLengthAndWrapping) {
  MainWindowFixture f("MinTextLength=18\r\nTextWrap=1\r\nWrapLineLength=10\r\n");
  BoxAnswerer ok(IDOK);
  f.Command(ID_LoadSampleData);
  // "It is hammer time" has 17 characters, one below the minimum of 18.
  ASSERT_EQ(RecordCount(), 4) << "the fifth text is too short";
  // Wrapped at 10 characters: "This is" has 7 and would reach 11 with " the", so the line breaks
  // there. "the first" has 9, which leaves "line" for a third line.
  EXPECT_EQ(RecordContent(RecordText(1)), L"This is\r\nthe first\r\nline");
}

TEST(Maintenance, ViewingARecord) {
  MainWindowFixture f("", HistoryBytes({"a\r\nb"}));
  {
    BoxAnswerer ok(IDOK);
    // No row is selected by the test, so it relies on the start having selected the only record.
    // The box shows the record's content without its stamp.
    f.Command(ID_ViewInMsgBox);
    EXPECT_EQ(ok.LastCaption(), L"History Item");
    EXPECT_EQ(ok.LastText(), L"a\r\nb");
  }
  // Without a selection both view commands must do nothing: no box comes up and no temp.txt is
  // written.
  ClearRowSelection(SelectedRow());
  BoxAnswerer none(IDOK);
  f.Command(ID_ViewInMsgBox);
  f.Command(ID_ViewInTextClient);
  EXPECT_EQ(none.Count(), 0);
  EXPECT_FALSE(Exists(f.Dir().File(L"temp.txt")));
}

TEST(Maintenance, ViewingInTheTextEditorWritesTempTxt) {
  MainWindowFixture f("", HistoryBytes({"a\r\nb"}));
  f.Command(ID_ViewInTextClient);
  EXPECT_EQ(ReadBytes(f.Dir().File(L"temp.txt")), "a\r\nb");
  // close the editor that was started
  PumpUntil([] { return FindWindowW(L"Notepad", nullptr) != nullptr; });
  if (HWND editor = FindWindowW(L"Notepad", nullptr)) PostMessageW(editor, WM_CLOSE, 0, 0);
}

// In UTF-8 the editor is told so by the viewing copy's byte-order mark; the history file keeps
// its bytes, and in the system's code page temp.txt has no mark (above).
TEST(Maintenance, TheViewingCopyInUtf8StartsWithItsByteOrderMark) {
  const std::string content = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 caf\xC3\xA9";
  const std::string history = HistoryBytes({content});
  MainWindowFixture f("CodePage=65001\r\n", history);
  f.Command(ID_ViewInTextClient);
  EXPECT_EQ(ReadBytes(f.Dir().File(L"temp.txt")), "\xEF\xBB\xBF" + content);
  EXPECT_EQ(ReadBytes(f.HistoryFile()), history) << "the history keeps its bytes";
  PumpUntil([] { return FindWindowW(L"Notepad", nullptr) != nullptr; });
  if (FindWindowW(L"Notepad", nullptr)) {
    HWND editor = EditorShowing(L"temp");
    ASSERT_NE(editor, nullptr) << "an editor showing temp.txt";
    PostMessageW(editor, WM_CLOSE, 0, 0);
  }
  PumpUntil([] { return FindWindowW(L"Notepad", nullptr) == nullptr; });
}

// A notepad.exe placed beside the program (a downloads folder, say) must not be what runs.
TEST(Maintenance, TheTextEditorIsTheSystemsOwnNotOneBesideTheProgram) {
  const std::wstring planted = TestExeFolder() + L"notepad.exe";
  struct Remove {
    std::wstring path;
    ~Remove() { DeleteFileW(path.c_str()); }
  } remove{planted};
  ASSERT_TRUE(CopyFileW((TestExeFolder() + L"planted_editor.exe").c_str(), planted.c_str(), FALSE));
  MainWindowFixture f("", HistoryBytes({"shown text"}));
  f.Command(ID_ViewInTextClient);
  HWND editor = nullptr;
  PumpUntil([&] {
    editor = FindWindowW(L"Notepad", nullptr);
    return editor != nullptr || Exists(f.Dir().File(L"planted.txt"));
  });
  EXPECT_FALSE(Exists(f.Dir().File(L"planted.txt"))) << "the planted program ran";
  ASSERT_NE(editor, nullptr);
  editor = EditorShowing(L"temp");
  ASSERT_NE(editor, nullptr) << "it shows temp.txt from the program's folder";
  PostMessageW(editor, WM_CLOSE, 0, 0);
  PumpUntil([] { return FindWindowW(L"Notepad", nullptr) == nullptr; });
}

TEST(Maintenance, ViewingCopyNameFromTheHistoryFile) {
  struct {
    const wchar_t* file;
    const wchar_t* copy;
  } cases[] = {{L"C:\\Tools\\history.txt", L"C:\\Tools\\history.txt.txt"},
               {L"D:archive.log", L"D:archive.log.log"},
               // The name followed by its extension would be the history file or its backup.
               {L"C:\\Tools\\history", L"C:\\Tools\\history.txt"},
               {L"C:\\my.folder\\history", L"C:\\my.folder\\history.txt"},
               {L"C:\\Tools\\history.", L"C:\\Tools\\history...txt"},
               {L"C:\\Tools\\history.bak", L"C:\\Tools\\history.bak.bak.txt"},
               // File names are compared without regard to letter case, as the file system does.
               {L"C:\\Tools\\clips.BAK", L"C:\\Tools\\clips.BAK.BAK.txt"},
               {L"C:\\Tools\\clips.Bak", L"C:\\Tools\\clips.Bak.Bak.txt"}};
  for (const auto& c : cases) {
    SetText(Settings.HistoryFile, c.file);
    ComputeHistoryCopyFile();
    EXPECT_EQ(HistoryCopyFile, c.copy);
  }
}

// Point sizes whose pixel height does not fit a font are kept to the largest height a font takes.
TEST(Maintenance, FontSizesBeyondWhatAFontTakesAreClamped) {
  const int dpi = GetDeviceCaps(GetDC(nullptr), LOGPIXELSY);
  const struct {
    const char* size;
    // The height expected in LOGFONTW has the opposite sign of the point size. At 96 dpi, 12
    // points give -16 and -12 points give 16. The last size is the lowest 32-bit integer, which
    // has no positive counterpart in 32 bits.
    LONG height;
  } cases[] = {{"12", -MulDiv(12, dpi, 72)},
               {"-12", MulDiv(12, dpi, 72)},
               {"22369622", -16384},  // the first size whose pixels overflow 32 bits at 96 dpi
               {"2147483647", -16384},
               {"-2147483648", 16384}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    MainWindowFixture f(std::string("FontSize=") + c.size + "\r\n");
    LOGFONTW lf{};
    // Asks the list for the font it really uses, so the test covers the font as created and not
    // just the number in the settings.
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(ListView, WM_GETFONT, 0, 0)), sizeof(lf), &lf);
    EXPECT_EQ(lf.lfHeight, c.height);
  }
}

TEST(Maintenance, TheFontDialogStartsAtTheLargestSizeForAnOversizedFontSize) {
  MainWindowFixture f("FontSize=22369622\r\n");
  std::wstring size;
  DialogDriver driver(L"Font", [&](HWND dlg) {
    size = WindowText(GetDlgItem(dlg, 0x472));  // the size box (cmb3)
    PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
  });
  f.Command(ID_SelectFont);
  ASSERT_TRUE(driver.Done());
  const int dpi = GetDeviceCaps(GetDC(nullptr), LOGPIXELSY);
  // The limit of 16384 pixels turned back into points, which is 12288 at 96 dpi. The dialog must
  // show this size and not the one in the settings.
  EXPECT_EQ(size, std::to_wstring(MulDiv(16384, 72, dpi)));
}

TEST(Maintenance, FontDialogOpensBesideTheWindowAndCancelKeepsTheFont) {
  MainWindowFixture f("Left=100\r\nTop=90\r\n");
  RECT box{};
  DialogDriver driver(L"Font", [&](HWND dlg) {
    box = ScreenRect(dlg);
    PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
  });
  f.Command(ID_SelectFont);
  EXPECT_TRUE(driver.Done());
  EXPECT_EQ(box.left, MainRect().left + 100);
  EXPECT_EQ(box.top, MainRect().top + 100);
  // The settings file names no font, so these are the defaults, and they must survive the
  // cancelled dialog.
  EXPECT_STREQ(Settings.FontName, L"MS Sans Serif");
  EXPECT_EQ(Settings.FontSize, 8);
  EXPECT_EQ(Settings.FontAttr, 0);
}

}  // namespace

namespace {

// With a history file without an extension the viewing copy is a file of its own: the live file
// is neither copied onto itself nor handed to the shell.
TEST(Maintenance, TheViewingCopyOfAHistoryWithoutAnExtensionIsAFileOfItsOwn) {
  MainWindowFixture f("", "", false);
  const std::wstring plain = f.Dir().File(L"clips");
  WriteBytes(f.IniFile(), "[All]\r\nAutoCapture=0\r\nHistoryFile=" + AnsiFromWide(plain) + "\r\n");
  WriteBytes(plain, HistoryBytes({"a"}));
  f.Start();
  ASSERT_EQ(RecordCount(), 1);
  EXPECT_EQ(HistoryCopyFile, plain + L".txt");
  BoxAnswerer ok(IDOK);
  f.Command(ID_OpenHistoryCopy);
  EXPECT_EQ(ReadBytes(plain + L".txt"), HistoryBytes({"a"})) << "copied";
  EXPECT_EQ(ReadBytes(plain), HistoryBytes({"a"})) << "the file itself is untouched";
  // The shell may have no program for text files here and say so; no box reports an error or
  // names the live file.
  // The editor the shell starts is closed again, so that no program of the test outlives it.
  PumpUntil([&] { return FindWindowW(L"Notepad", nullptr) != nullptr || !ok.Texts().empty(); });
  if (FindWindowW(L"Notepad", nullptr)) {
    HWND editor = EditorShowing(L"clips");
    ASSERT_NE(editor, nullptr) << "it shows the copy";
    PostMessageW(editor, WM_CLOSE, 0, 0);
    PumpUntil([] { return FindWindowW(L"Notepad", nullptr) == nullptr; });
  }
  for (const std::wstring& text : ok.Texts()) {
    EXPECT_EQ(text.find(L"Untrapped Error"), std::wstring::npos) << text;
    EXPECT_EQ(text.find(L"\"" + plain + L"\""), std::wstring::npos) << text;
  }
}

}  // namespace
