// A history in the system's code page that meets a text it cannot keep: the record is stored as
// before, and one question offers UTF-8 from now on. Yes converts the history, No keeps the
// code page and is remembered; the question never comes while another box is open.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "app/main_handles.h"
#include "commands/command_ids.h"
#include "history/history_store.h"
#include "platform/text.h"
#include "record_text.h"
#include "settings/settings_file.h"
#include "test_support.h"
#include "utf8_texts.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

const std::wstring Lossy = L"\u041f\u0440\u0438\u0432\u0435\u0442 \U0001F600 \u4e2d\u6587";
// An ANSI history (code page 1252) with a character that means another one in UTF-8.
const std::string AnsiRecord = "caf\xE9 cr\xE8me";

std::string LastRecordBytes() {
  const std::string_view last = History.Element(static_cast<std::size_t>(RecordCount()));
  return std::string(last);
}

// A settings file's lines for a run in another folder: without its section line and its file
// names, which name the folder of the run that wrote it.
std::string LinesForAnotherFolder(const std::string& ini) {
  std::string out;
  for (std::size_t at = 0; at < ini.size();) {
    std::size_t end = ini.find("\r\n", at);
    end = end == std::string::npos ? ini.size() : end + 2;
    const std::string line = ini.substr(at, end - at);
    if (line.rfind("[All]", 0) != 0 && line.rfind("HistoryFile=", 0) != 0 &&
        line.rfind("ExportFile=", 0) != 0)
      out += line;
    at = end;
  }
  return out;
}

// Leaves a text that every code page holds on the clipboard: a later test's window may capture
// what is there when it starts.
struct PlainClipboardAfter {
  ~PlainClipboardAfter() { SetClipboardTextAsOther(L"plain text after the UTF-8 offer"); }
};

// The question, found on the screen: the history file as it was then, and its text; answered.
struct QuestionAnswer {
  explicit QuestionAnswer(int button)
      : driver(L"Scrapkeep", [this, button](HWND box) {
          wchar_t buf[4096] = {};
          GetDlgItemTextW(box, 0xFFFF, buf, 4096);
          text = buf;
          fileThen = ReadBytes(historyFile);
          yesNo = GetDlgItem(box, IDYES) != nullptr && GetDlgItem(box, IDNO) != nullptr;
          PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                       reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
        }) {}
  std::wstring historyFile;
  std::wstring text;
  std::string fileThen;
  bool yesNo = false;
  DialogDriver driver;
};

TEST(Utf8Offer, NoKeepsTheCodePageAndTheSpecsFilesAndIsRememberedAcrossARestart) {
  const PlainClipboardAfter plain;
  const std::string history = HistoryBytes({AnsiRecord});
  std::string ini, file;
  {
    MainWindowFixture f("", history);
    ASSERT_EQ(Settings.CodePage, 0);
    EXPECT_EQ(ReadBytes(f.HistoryFile()), history) << "an existing history keeps its bytes";
    // A text the code page holds asks nothing.
    {
      BoxAnswerer none(IDNO);
      SetClipboardTextAsOther(L"plain caf\u00e9");
      f.Command(ID_PasteClipboard);
      Settle();
      EXPECT_EQ(none.Count(), 0);
    }
    QuestionAnswer no(IDNO);
    no.historyFile = f.HistoryFile();
    SetClipboardTextAsOther(Lossy);
    f.Command(ID_PasteClipboard);
    ASSERT_TRUE(PumpUntil([&] { return no.driver.Done(); }));
    Settle();
    EXPECT_TRUE(no.yesNo);
    // The record is stored as the code page holds it, and saved before the question.
    const std::string stored = AnsiFromWide(Lossy);
    EXPECT_EQ(LastRecordBytes().substr(88), stored);
    EXPECT_NE(stored.find('?'), std::string::npos);
    EXPECT_EQ(no.fileThen.size(), ReadBytes(f.HistoryFile()).size());
    EXPECT_EQ(no.fileThen.substr(no.fileThen.size() - stored.size()), stored);
    // It names a few of the characters lost, the first five.
    EXPECT_NE(no.text.find(L": \u041f, \u0440, \u0438, \u0432, \u0435 and more."),
              std::wstring::npos)
        << Utf8(no.text);
    EXPECT_NE(no.text.find(L"UTF-8"), std::wstring::npos);
    EXPECT_EQ(Settings.CodePage, 1252);
    EXPECT_FALSE(TextIsUtf8());
    // Asked once: the next loss is stored the same way without a word.
    BoxAnswerer none(IDNO);
    SetClipboardTextAsOther(Lossy + L" again");
    f.Command(ID_PasteClipboard);
    Settle();
    EXPECT_EQ(none.Count(), 0);
    f.Close();
    file = ReadBytes(f.HistoryFile());
    ini = ReadBytes(f.IniFile());
    EXPECT_EQ(file.substr(0, history.size()), history);
    EXPECT_EQ(file.find("\xC3"), std::string::npos) << "nothing in UTF-8";
    // The settings file byte for byte, every key in its place and the added keys after them:
    // the answer kept as the system's code page.
    const std::string tail =
        "CaseSensitive= 0\r\nLastSelected= 4\r\nBackupCount= 10\r\nSysTray= 0\r\n"
        "AutoCapture= 0\r\nAppOnTop= 0\r\nAsk= 1\r\nRecentOnTop= 0\r\n"
        "MinTextLength= 0\r\nContextSize= 5\r\nShowContext= 0\r\nTextWrap= 0\r\n"
        "MaxItems= 10\r\nOldW= 620\r\nOldH= 250\r\nWrapLineLength= 80\r\n"
        "FontSize= 8\r\nFontAttr= 0\r\nShowCheckBoxes= 0\r\nDebug= 0\r\n"
        "CodePage= 1252\r\nIgnorePrograms=\r\nPickHotkey=\r\n";
    ASSERT_GE(ini.size(), tail.size());
    EXPECT_EQ(ini.substr(ini.size() - tail.size()), tail);
    EXPECT_EQ(ini.rfind("[All]\r\nLeft=", 0), 0u);
  }
  // The next run keeps the answer.
  MainWindowFixture again(LinesForAnotherFolder(ini), file);
  EXPECT_EQ(Settings.CodePage, 1252);
  BoxAnswerer none(IDNO);
  SetClipboardTextAsOther(Lossy);
  again.Command(ID_PasteClipboard);
  Settle();
  EXPECT_EQ(none.Count(), 0) << (none.Count() ? Utf8(none.LastText()) : "");
  EXPECT_EQ(LastRecordBytes().substr(88), AnsiFromWide(Lossy));
  again.Close();
  EXPECT_NE(ReadBytes(again.IniFile()).find("\r\nCodePage= 1252\r\n"), std::string::npos);
}

TEST(Utf8Offer, YesConvertsTheHistoryKeepsTheOldFileAndKeepsUtf8) {
  const PlainClipboardAfter plain;
  const std::string history = HistoryBytes({AnsiRecord});
  MainWindowFixture f("", history);
  BoxAnswerer yes(IDYES);
  SetClipboardTextAsOther(Lossy);
  f.Command(ID_PasteClipboard);
  ASSERT_TRUE(PumpUntil([&] { return yes.Count() == 2; })) << "the question, then the kept file";
  Settle();
  const std::vector<std::wstring> texts = yes.Texts();
  EXPECT_NE(texts[0].find(L"\u041f"), std::wstring::npos);
  const std::wstring kept = f.Dir().File(L"history.txt.cp1252");
  EXPECT_NE(texts[1].find(kept), std::wstring::npos) << AnsiFromWide(texts[1]);
  EXPECT_EQ(Settings.CodePage, 65001);
  EXPECT_TRUE(TextIsUtf8());
  // The old file beside it, byte for byte as it was after the lossy capture; the history in UTF-8.
  const std::string old = ReadBytes(kept);
  EXPECT_EQ(old.substr(0, history.size()), history);
  const std::string converted = ReadBytes(f.HistoryFile());
  const std::string utf8History = HistoryBytes({"caf\xC3\xA9 cr\xC3\xA8me"});
  EXPECT_EQ(converted.substr(0, utf8History.size()), utf8History);
  EXPECT_TRUE(ValidUtf8(converted));
  EXPECT_EQ(RecordContent(RecordText(1)), L"caf\u00e9 cr\u00e8me") << "read again in UTF-8";
  // The answer is in the settings file at once.
  EXPECT_NE(ReadBytes(f.IniFile()).find("\r\nCodePage= 65001\r\n"), std::string::npos);
  // From now on every character is kept, and nothing more is asked.
  SetClipboardTextAsOther(Lossy);
  f.Command(ID_PasteClipboard);
  Settle();
  EXPECT_EQ(yes.Count(), 2);
  EXPECT_EQ(RecordContent(RecordText(RecordCount())), Lossy);
  const std::string after = ReadBytes(f.HistoryFile());
  EXPECT_EQ(after.substr(after.size() - Utf8(Lossy).size()), Utf8(Lossy));
}

// A conversion that fails leaves the history in its code page, read as it was, and says so.
TEST(Utf8Offer, AFailedConversionKeepsTheCodePage) {
  const PlainClipboardAfter plain;
  const std::string history = HistoryBytes({AnsiRecord});
  MainWindowFixture f("", history);
  std::unique_ptr<BoxAnswerer> after;
  DialogDriver question(L"Scrapkeep", [&](HWND box) {
    // The history becomes read-only before the answer: its conversion cannot be saved.
    SetFileAttributesW(f.HistoryFile().c_str(), FILE_ATTRIBUTE_READONLY);
    after = std::make_unique<BoxAnswerer>(IDOK);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDYES)));
  });
  SetClipboardTextAsOther(Lossy);
  f.Command(ID_PasteClipboard);
  ASSERT_TRUE(PumpUntil([&] { return question.Done(); }));
  ASSERT_TRUE(PumpUntil([&] { return after && after->Count() >= 2; }));
  Settle();
  SetFileAttributesW(f.HistoryFile().c_str(), FILE_ATTRIBUTE_NORMAL);
  const std::vector<std::wstring> texts = after->Texts();
  EXPECT_NE(texts.back().find(L"could not be converted"), std::wstring::npos) << Utf8(texts.back());
  EXPECT_EQ(Settings.CodePage, 0);
  EXPECT_FALSE(TextIsUtf8());
  EXPECT_EQ(RecordContent(RecordText(1)), L"caf\u00e9 cr\u00e8me") << "read as it is";
  EXPECT_EQ(ReadBytes(f.HistoryFile()).substr(0, history.size()), history);
  EXPECT_NE(ReadBytes(f.IniFile()).find("\r\nCodePage= 0\r\n"), std::string::npos);
}

// A loss met while a confirmation is open waits for it to close; the record is captured and
// saved at once, inside the confirmation's loop.
TEST(Utf8Offer, TheQuestionWaitsWhileAnotherBoxIsOpen) {
  const PlainClipboardAfter plain;
  MainWindowFixture f("AutoCapture=1\r\n", HistoryBytes({"one", "two"}));
  ASSERT_TRUE(PumpUntil([] { return RecordCount() >= 2; }));
  Settle();
  const int before = RecordCount();
  std::atomic<bool> questionMeanwhile{false};
  std::atomic<bool> captured{false};
  DialogDriver confirm(L"Delete History Item", [&](HWND box) {
    SetClipboardTextAsOther(Lossy);
    // Captured and saved inside the confirmation's loop: the file ends with the stored text.
    const std::string stored = AnsiFromWide(Lossy);
    captured = WaitUntil([&] {
      const std::string bytes = ReadBytes(f.HistoryFile());
      return bytes.size() >= stored.size() && bytes.substr(bytes.size() - stored.size()) == stored;
    });
    // The window has handled the capture's messages, the offer's among them.
    WaitForPostedMessages(MainDialog);
    WaitForPostedMessages(MainDialog);
    questionMeanwhile = FindWindowW(L"#32770", L"Scrapkeep") != nullptr;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  QuestionAnswer no(IDNO);
  no.historyFile = f.HistoryFile();
  f.Command(ID_DeleteItem);
  ASSERT_TRUE(confirm.Done());
  EXPECT_TRUE(captured);
  EXPECT_FALSE(questionMeanwhile) << "no question while the confirmation is open";
  ASSERT_TRUE(PumpUntil([&] { return no.driver.Done(); })) << "asked once it closed";
  Settle();
  EXPECT_EQ(RecordCount(), before + 1);
  EXPECT_NE(no.text.find(L"\u041f"), std::wstring::npos);
}

}  // namespace
