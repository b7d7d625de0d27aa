// Saving one record to a file through the platform's save dialog, in the real main window.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "beep_counter.h"
#include "commands/command_ids.h"
#include "mainwindow/main_window.h"
#include "platform/text.h"
#include "record_helpers.h"
#include "settings/settings_file.h"
#include "test_support.h"
#include "utf8_texts.h"
#include "view/history_list.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

// Answers the save dialog from a thread of its own: notes what it shows, types a name and
// presses Save (or Cancel), and answers the replace prompt. Whatever happens, every dialog of
// the process is closed after a time limit, so no test can hang on one.
class SaveDialogDriver {
 public:
  // beforeSave runs on the driver's thread while the dialog is open, before Save is pressed.
  SaveDialogDriver(std::wstring name, bool save, int promptAnswer = IDYES,
                   std::function<void()> beforeSave = nullptr)
      : name_(std::move(name)),
        save_(save),
        promptAnswer_(promptAnswer),
        beforeSave_(std::move(beforeSave)),
        owner_(MainDialog) {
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
  // The text of the last box shown over the dialog.
  std::wstring PromptText() const { return Get(promptText_); }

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
    // The dialog fills its boxes and places itself while it starts; wait for the name, and for
    // its loop to have taken what its start posted.
    WaitUntil([edit] { return !TextOf(edit).empty(); });
    WaitForPostedMessages(dialog);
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
    if (beforeSave_) beforeSave_();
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
      if (GetTickCount() - start > 2 * PatientMs) {
        // Out of time: close whatever is still open.
        for (bool box : {true, false})
          if (HWND w = FindOwnDialog(nullptr, box)) PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
      } else if (!dialog) {
        if ((dialog = FindOwnDialog(owner_, false))) Answer(dialog);
      } else if (HWND prompt = FindOwnDialog(dialog, true)) {
        const std::wstring text = TextOf(GetDlgItem(prompt, 0xFFFF));
        EnterCriticalSection(&lock_);
        promptText_ = text;
        LeaveCriticalSection(&lock_);
        PostMessageW(prompt, WM_COMMAND, MAKEWPARAM(promptAnswer_, BN_CLICKED), 0);
        WaitUntil([prompt] { return !IsWindow(prompt) || !IsWindowVisible(prompt); });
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
  std::function<void()> beforeSave_;
  HWND owner_;
  std::atomic<bool> stop_{false};
  std::atomic<int> dialogs_{0}, prompts_{0};
  mutable CRITICAL_SECTION lock_;
  RECT place_{};
  std::wstring title_, proposed_, filter_, promptText_;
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

// In a UTF-8 history the export is the record's content in UTF-8, every character kept.
TEST(Records, SaveAsWritesAUtf8RecordWhole) {
  std::vector<std::string> records;
  for (const ScriptText& t : ScriptTexts()) records.push_back(Utf8(t.text));
  MainWindowFixture f("", HistoryBytes(records), false);
  WriteBytes(f.IniFile(), "[All]\r\nAutoCapture=0\r\nCodePage=65001\r\n" + ExportIni(f));
  f.Start();
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(ScriptTexts()[i].name);
    const int record = static_cast<int>(i) + 1;
    const std::wstring target = f.Dir().File(L"saved" + std::to_wstring(record) + L".txt");
    ClearRowSelection(SelectedRow());
    SelectRow(RowOfRecord(record));
    SaveDialogDriver driver(target, true);
    f.Command(ID_SaveItemAs);
    EXPECT_EQ(driver.Dialogs(), 1);
    EXPECT_EQ(ReadBytes(target), records[i]);
  }
}

TEST(Records, SaveAsDialogIsPlacedAndProposesTheExportName) {
  MainWindowFixture f("", HistoryBytes({"word"}), false);
  // A window where the dialog beside it fits the screen.
  WriteBytes(f.IniFile(), "[All]\r\nAutoCapture=0\r\nLeft=100\r\nTop=80\r\n" + ExportIni(f));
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

TEST(Records, SaveAsKeepsANameOutsideTheCodePage) {
  MainWindowFixture f("", HistoryBytes({"word"}), false);
  WriteBytes(f.IniFile(), "[All]\r\nAutoCapture=0\r\n" + ExportIni(f));
  f.Start();
  // Neither U+0101 nor U+4E2D is in the code page: only the contents are ANSI, never the name.
  for (const wchar_t* name : {L"caf\u00e9 \u0101.txt", L"\u4e2d.txt"}) {
    SCOPED_TRACE(AnsiFromWide(name));
    const std::wstring chosen = f.Dir().File(name);
    ASSERT_NE(ThroughAnsi(chosen), chosen);
    ClearRowSelection(SelectedRow());
    SelectRow(1);
    SaveDialogDriver driver(chosen, true);
    BoxAnswerer report(IDOK);
    f.Command(ID_SaveItemAs);
    EXPECT_EQ(ReadBytes(chosen), "word");
    EXPECT_FALSE(Exists(ThroughAnsi(chosen)));
    EXPECT_EQ(report.Count(), 0);
  }
}

TEST(Records, SaveAsWritesTheRecordChosenBeforeTheDialog) {
  // With the newest record on top, a capture while the dialog is open moves every row down one.
  SetClipboardTextAsOther(L"at the start");
  MainWindowFixture f("", HistoryBytes({"one", "two", "three"}), false);
  WriteBytes(f.IniFile(), "[All]\r\nAutoCapture=1\r\nRecentOnTop=1\r\n" + ExportIni(f));
  f.Start();
  const int rows = RowCount();
  SelectRow(RowOfRecord(2));
  const std::wstring target = f.Dir().File(L"chosen.txt");
  SaveDialogDriver driver(target, true, IDYES, [rows] {
    SetClipboardTextAsOther(L"captured meanwhile");
    WaitUntil([rows] { return SendMessageW(ListView, LVM_GETITEMCOUNT, 0, 0) > rows; });
  });
  f.Command(ID_SaveItemAs);
  EXPECT_EQ(RowCount(), rows + 1);  // the capture did happen
  EXPECT_EQ(ReadBytes(target), "two");
}

TEST(Records, SaveAsReportsAFileThatCannotBeOpened) {
  MainWindowFixture f("", HistoryBytes({"word"}), false);
  WriteBytes(f.IniFile(), "[All]\r\nAutoCapture=0\r\n" + ExportIni(f));
  f.Start();
  SelectRow(1);
  // Another program holds the chosen file open without sharing it.
  const std::wstring chosen = f.Dir().File(L"held.txt");
  WriteBytes(chosen, "kept");
  HANDLE held = CreateFileW(chosen.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  SaveDialogDriver driver(chosen, true);
  BoxAnswerer report(IDOK);
  f.Command(ID_SaveItemAs);
  const bool reported = report.WaitForBox();
  CloseHandle(held);
  ASSERT_TRUE(reported);
  EXPECT_NE(report.LastText().find(L"Untrapped Error #75 (Path/file access error)"),
            std::wstring::npos)
      << AnsiFromWide(report.LastText());
  EXPECT_NE(report.LastText().find(L"following execution of SAVEAS"), std::wstring::npos);
  EXPECT_EQ(ReadBytes(chosen), "kept");
}

// A name too long for the dialog (300 characters, and more than its buffer holds) is refused in a
// box over the dialog, which stays open, and the program goes on: a short name saves after it.
TEST(Records, SaveAsReportsANameItCannotUseAndGoesOn) {
  MainWindowFixture f("", HistoryBytes({"word"}), false);
  WriteBytes(f.IniFile(), "[All]\r\nAutoCapture=0\r\n" + ExportIni(f));
  f.Start();
  for (const std::wstring& name :
       {f.Dir().File(std::wstring(300, L'a') + L".txt"), f.Dir().File(std::wstring(40000, L'b'))}) {
    SCOPED_TRACE(name.size());
    ClearRowSelection(SelectedRow());
    SelectRow(1);
    {
      // The box over the dialog is answered, and the dialog then cancelled.
      SaveDialogDriver driver(name, true, IDOK);
      f.Command(ID_SaveItemAs);
      ASSERT_EQ(driver.Prompts(), 1);
      EXPECT_NE(driver.PromptText().find(L"too long"), std::wstring::npos)
          << AnsiFromWide(driver.PromptText());
    }
    const std::wstring target = f.Dir().File(L"short.txt");
    SaveDialogDriver driver(target, true);
    f.Command(ID_SaveItemAs);
    EXPECT_EQ(ReadBytes(target), "word");
    DeleteFileW(target.c_str());
  }
}

// The longest full name the dialog takes, 259 characters, is saved; one more is refused.
TEST(Records, SaveAsTakesAFullNameOfTwoHundredAndFiftyNineCharacters) {
  MainWindowFixture f("", HistoryBytes({"word"}), false);
  WriteBytes(f.IniFile(), "[All]\r\nAutoCapture=0\r\n" + ExportIni(f));
  f.Start();
  const std::wstring folder = f.Dir().Path();
  ASSERT_LT(folder.size() + 5, 259u);
  for (const std::size_t length : {259u, 260u}) {
    SCOPED_TRACE(length);
    const std::wstring name = folder + std::wstring(length - folder.size() - 4, L'n') + L".txt";
    ASSERT_EQ(name.size(), length);
    ClearRowSelection(SelectedRow());
    SelectRow(1);
    SaveDialogDriver driver(name, true, IDOK);
    f.Command(ID_SaveItemAs);
    if (length == 259) {
      EXPECT_EQ(driver.Prompts(), 0) << AnsiFromWide(driver.PromptText());
      EXPECT_EQ(ReadBytes(name), "word");
      DeleteFileW(name.c_str());
    } else {
      ASSERT_EQ(driver.Prompts(), 1);
      EXPECT_NE(driver.PromptText().find(L"too long"), std::wstring::npos)
          << AnsiFromWide(driver.PromptText());
    }
  }
}
