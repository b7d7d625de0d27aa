// The history store on real files under the platform: bytes, backups, capture rules, and the
// save's behaviour under faults.
#include <gtest/gtest.h>

#include "record_text.h"

#include <cstring>
#include <random>

#include "capture/clipboard_capture.h"
#include "history/beside_files.h"
#include "history/history_store.h"
#include "history_index.h"
#include "platform/error_report.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "settings/settings_file.h"
#include "test_support.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

// 68 bytes: 66 dashes and a CR LF. It follows the stamp in each record made with one.
const std::string Rule = std::string(66, '-') + "\r\n";

// History and Settings are globals that outlive a test, so SetUp starts each test with an empty
// store in a folder of its own, and a test is free to change a setting without restoring it.
class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    UseEmptyStoreIn(dir, 10);
    Settings.WrapLineLength = 80;
  }
  void TearDown() override { SetExeFolderForTesting(L""); }
  static void UseHistoryFile(const std::wstring& path) { SetText(Settings.HistoryFile, path); }
  std::wstring File() const { return Settings.HistoryFile; }
  // Puts the records in memory as captures would, with a fixed stamp.
  void Records(std::initializer_list<const wchar_t*> contents) {
    // Clearing first makes the list replace what was held. Only memory changes: the file keeps its
    // old bytes until SaveHistory runs.
    History.Clear();
    for (const wchar_t* c : contents) AppendRecord(MakeRecord(L"03-07-2024  14:05:09", c));
  }
  TempDir dir;
};

// The 99 bytes are an 11-byte separator (CR LF, eight marks, a space), a 20-character stamp and
// the 68-byte rule; "hello" adds 5. The stamp is read back from the settings because a real
// capture uses the current time.
TEST_F(Store, FirstCaptureWritesNinetyNineBytesPlusTheText) {
  SetClipboardTextAsOther(L"hello");
  AppendCapture();
  SaveHistory();
  const std::string stamp = AnsiFromWide(Settings.LastDateTime);
  EXPECT_EQ(ReadBytes(File()), "\r\n-.-.-.-. " + stamp + Rule + "hello");
  EXPECT_EQ(ReadBytes(File()).size(), 99u + 5u);
  EXPECT_FALSE(Exists(File() + L".new")) << "no temporary file is left behind";
}

TEST_F(Store, TwoRecordsMatchTheDocumentedFile) {
  // The first element is the preamble, the text before the first separator. It is empty here, so
  // the file opens directly with a separator.
  SetHistory({L"", MakeRecord(L"03-07-2024  14:05:09", L"hello"),
              MakeRecord(L"03-07-2024  14:06:10", L"first line\r\nsecond line")});
  SaveHistory();
  EXPECT_EQ(ReadBytes(File()), "\r\n-.-.-.-. 03-07-2024  14:05:09" + Rule +
                                   "hello\r\n-.-.-.-. 03-07-2024  14:06:10" + Rule +
                                   "first line\r\nsecond line");
}

TEST_F(Store, LoadKeepsThePreambleAndEmptyRecordsAndSavesThemBack) {
  // Three separators make four elements: the preamble, "a" and two empty records. The last
  // separator ends the file with nothing after it and still counts as a record.
  const std::string bytes = "notes by hand\r\n-.-.-.-. a\r\n-.-.-.-. \r\n-.-.-.-. ";
  WriteBytes(File(), bytes);
  LoadHistory();
  EXPECT_EQ(HistoryElements(), (std::vector<std::wstring>{L"notes by hand", L"a", L"", L""}));
  SaveHistory();
  EXPECT_EQ(ReadBytes(File()), bytes);
}

// A history whose line ends another program changed to LF alone (an editor, a sync tool, Git),
// at a start and while the program runs: every record is listed, the next save writes them all
// with CR LF again, and the user is told once.
TEST_F(Store, AHistoryWithLineEndsChangedToLfIsReadWholeAndWrittenBackWithCrLf) {
  // The notice is given once a run, so one shown by an earlier test would otherwise keep this one
  // silent.
  ForgetLeftAloneForTesting();
  // Drops a CR only where an LF follows it, so "a\r\nb" becomes "a\nb" while a CR on its own
  // stays.
  const auto lf = [](std::string bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) out += bytes[i];
    return out;
  };
  // Every third record has a second line, so the changed line ends fall inside record text as well
  // as in separators and rules.
  std::vector<std::string> contents;
  for (int i = 1; i <= 24; ++i)
    contents.push_back("record " + std::to_string(i) + (i % 3 ? "" : "\r\nsecond line"));
  // It lives to the end of the test, so its count covers both loads, the saves and the second
  // rewrite of the file.
  BoxAnswerer told(IDOK);
  WriteBytes(File(), lf(HistoryBytes(contents)));
  LoadHistory();
  EXPECT_EQ(RecordCount(), 24);
  // Memory already has CR LF right after the load, although the file on disk still has LF alone
  // until the first save.
  EXPECT_EQ(std::string(History.Bytes()), HistoryBytes(contents));
  ASSERT_EQ(told.Count(), 1);
  EXPECT_NE(told.LastText().find(L"to LF alone"), std::wstring::npos) << told.LastText();
  EXPECT_NE(told.LastText().find(L"\r\n" + File() + L"\r\n"), std::wstring::npos);
  EXPECT_NE(told.LastText().find(L" 24 records "), std::wstring::npos) << told.LastText();
  EXPECT_EQ(ReadBytes(File()), lf(HistoryBytes(contents))) << "untouched until a save";
  for (int i = 25; i <= 27; ++i) {
    contents.push_back("capture " + std::to_string(i));
    AppendRecord(MakeRecord(L"03-07-2024  14:05:09", WideFromAnsi(contents.back())));
    SaveHistory();
    EXPECT_EQ(ReadBytes(File()), HistoryBytes(contents)) << i;
  }
  LoadHistory();
  EXPECT_EQ(RecordCount(), 27);
  // While the program runs: another program rewrites the file with LF, then a capture.
  WriteBytes(File(), lf(HistoryBytes(contents)));
  // The save meets a file that differs from what it last wrote, yet must end with the 27 earlier
  // records and this one, neither lost nor doubled.
  contents.push_back("capture 28");
  AppendRecord(MakeRecord(L"03-07-2024  14:05:09", WideFromAnsi(contents.back())));
  SaveHistory();
  EndHistoryWrites();
  EXPECT_EQ(ReadBytes(File()), HistoryBytes(contents));
  EXPECT_EQ(RecordCount(), 28);
  LoadHistory();
  EXPECT_EQ(RecordCount(), 28);
  EXPECT_EQ(told.Count(), 1) << "told once a run";
  // Leaves later tests able to see the notice again.
  ForgetLeftAloneForTesting();
}

// A history of several megabytes is read in pieces by a few threads at once: it loads as if
// read in one go, whatever each megabyte's end cuts through (a separator, a CR LF, a stamp).
TEST_F(Store, ALongHistoryLoadsAsReadAtOnce) {
  const std::string separator(RecordSeparatorBytes);
  std::string bytes = "preamble";
  // A fixed seed builds the same file on every run, so a failure can be repeated.
  std::mt19937 random(7);
  // Adds one record of at most 1203 bytes: separator, stamp and rule, up to five lines of 199
  // characters with their CR LF, and a tail of up to 99. About one in 40 has a hand-edited heading
  // in place of the stamp and rule.
  const auto record = [&] {
    bytes += separator;
    bytes += random() % 40 == 0 ? std::string("hand-edited\r\n") : "03-07-2024  14:05:09" + Rule;
    for (unsigned line = random() % 6; line > 0; --line)
      bytes += std::string(random() % 200, 'a') + "\r\n";
    bytes += std::string(random() % 100, 'b');
  };
  constexpr std::size_t MB = std::size_t{1} << 20;
  // Filling stops within 2000 bytes of the boundary. As a record is at most 1203 bytes, the text
  // then ends at least 797 bytes short of it, so the resize below pads with 'c' and never cuts a
  // record.
  for (std::size_t boundary = MB; boundary <= 13 * MB; boundary += MB) {
    while (bytes.size() + 2000 < boundary) record();
    // What straddles this boundary: a separator, a CR LF, or a stamp.
    const std::size_t back[] = {5, 1, 30};
    // Chooses the cut in turn. At 1 MB k is 1 and the CR is the last byte before the boundary, its
    // LF the first after. At 2 MB k is 2 and a normal stamp has 19 of its 20 characters before it.
    // At 3 MB k is 0 and the separator is split after 5 of its 11 bytes.
    const std::size_t k = boundary / MB % 3;
    bytes.resize(boundary - back[k], 'c');
    if (k == 1)
      bytes += "\r\nd";
    else
      record();
  }
  record();
  WriteBytes(File(), bytes);
  LoadHistory();
  ASSERT_EQ(History.Bytes(), bytes);
  // Equal bytes do not show that the records were found correctly where pieces meet, so the index
  // is compared as well.
  ExpectIndexOfAFreshLoad(History);
}

TEST_F(Store, MissingOrEmptyFileLoadsAsNoRecordAndIsCreated) {
  LoadHistory();
  EXPECT_EQ(RecordCount(), 0);
  EXPECT_TRUE(Exists(File()));
  EXPECT_EQ(ReadBytes(File()), "");
}

TEST_F(Store, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  // The snowman has no place in the code page and becomes a question mark; the accented letter has
  // one and is kept as the single byte E9.
  SetClipboardTextAsOther(L"snow \u2603 caf\u00e9");
  AppendCapture();
  // The replacement happens at capture, not at save, so memory and file agree.
  EXPECT_EQ(RecordContent(RecordText(1)), L"snow ? caf\u00e9") << "already in memory";
  SaveHistory();
  const std::string bytes = ReadBytes(File());
  // The expected ending is 11 bytes long, one for each character.
  EXPECT_EQ(bytes.substr(bytes.size() - 11), "snow ? caf\xe9");
}

TEST_F(Store, ClipboardTextIsTakenUpToItsFirstNul) {
  const wchar_t data[] = L"ab\0cd";
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // sizeof counts the inner NUL, the text after it and the final NUL: 6 characters, 12 bytes. The
  // clipboard therefore really holds "cd" for the capture to ignore.
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, sizeof(data));
  std::memcpy(GlobalLock(mem), data, sizeof(data));
  GlobalUnlock(mem);
  // On success the system owns the memory, so the test must not free it.
  SetClipboardData(CF_UNICODETEXT, mem);
  CloseClipboard();
  AppendCapture();
  ASSERT_EQ(RecordCount(), 1);
  EXPECT_EQ(RecordContent(RecordText(1)), L"ab");
}

// Each mark that asks clipboard histories to leave a text alone works on its own.
TEST_F(Store, TextsMarkedAsNotToBeKeptAreNotCaptured) {
  // The first two marks count by their mere presence. CanIncludeInClipboardHistory counts by its
  // value, where 0 refuses and 1 allows, and an unrelated format holding 0 must not refuse
  // anything.
  const struct {
    const wchar_t* mark;  // a registered format set beside the text, or none
    std::size_t bytes;
    DWORD value;
    bool taken;
  } cases[] = {{nullptr, 0, 0, true},
               {L"ExcludeClipboardContentFromMonitorProcessing", 1, 0, false},
               {L"Clipboard Viewer Ignore", 1, 0, false},
               {L"CanIncludeInClipboardHistory", sizeof(DWORD), 0, false},
               {L"CanIncludeInClipboardHistory", sizeof(DWORD), 1, true},
               {L"Some Other Format", sizeof(DWORD), 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mark ? std::string(c.mark, c.mark + std::wcslen(c.mark)) : "no mark");
    History.Clear();
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, sizeof(L"marked"));
    std::memcpy(GlobalLock(text), L"marked", sizeof(L"marked"));
    GlobalUnlock(text);
    SetClipboardData(CF_UNICODETEXT, text);
    if (c.mark) {
      // Zeroed memory gives the one-byte marks a defined content; only marks of DWORD size get a
      // value written.
      HGLOBAL flag = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, c.bytes);
      if (c.bytes == sizeof(DWORD)) {
        *static_cast<DWORD*>(GlobalLock(flag)) = c.value;
        GlobalUnlock(flag);
      }
      // Registering a name again returns the same format number throughout the session, so the
      // capture can recognise the mark by name.
      SetClipboardData(RegisterClipboardFormatW(c.mark), flag);
    }
    CloseClipboard();
    AppendCapture();
    EXPECT_EQ(RecordCount(), c.taken ? 1 : 0);
  }
}

// The limit is inclusive: with 5, four characters are refused and five taken. Zero or a negative
// limit lets one character through, but an empty text is still not recorded.
TEST_F(Store, MinTextLengthAndEmptyClipboard) {
  struct {
    int min;
    const wchar_t* text;
    bool taken;
  } cases[] = {
      {5, L"abcd", false}, {5, L"abcde", true}, {0, L"x", true}, {0, L"", false}, {-3, L"y", true}};
  for (const auto& c : cases) {
    History.Clear();
    Settings.MinTextLength = c.min;
    SetClipboardTextAsOther(c.text);
    AppendCapture();
    EXPECT_EQ(RecordCount(), c.taken ? 1 : 0) << c.min << " " << c.text;
  }
  // Here the clipboard has no text format at all, which differs from the empty text in the cases
  // above.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  Settings.MinTextLength = 0;
  History.Clear();
  AppendCapture();
  EXPECT_EQ(RecordCount(), 0) << "a clipboard without text adds nothing";
}

TEST_F(Store, TextWrapJoinsLinesAndWrapsBeforeTheStamp) {
  Settings.TextWrap = 1;
  // The CR LF is joined first, then lines break at 10 characters: "the quick" is 9 and "brown"
  // would make 15, and "brown fox" is 9 and "jumps" would make 15. The lone CR is not a line end
  // and stays in the text.
  Settings.WrapLineLength = 10;
  SetClipboardTextAsOther(L"the quick\r\nbrown fox jumps\rx");
  AppendCapture();
  EXPECT_EQ(RecordContent(RecordText(1)), L"the quick\r\nbrown fox\r\njumps\rx");
}

TEST_F(Store, AFileThatDisappearedStartsAFreshHistory) {
  Records({L"one", L"two"});
  SaveHistory();
  // The capture itself must notice the missing file: it drops "one" and "two" from memory and
  // creates the file again, with no SaveHistory call in this test.
  DeleteFileW(File().c_str());
  SetClipboardTextAsOther(L"three");
  AppendCapture();
  ASSERT_EQ(RecordCount(), 1);
  EXPECT_EQ(RecordContent(RecordText(1)), L"three");
  EXPECT_TRUE(Exists(File()));
}

TEST_F(Store, BackupAtMultiplesOfTheCount) {
  // Zero records count as a multiple, so an empty history is backed up too. A count of zero or
  // less turns backups off.
  struct {
    int records, count;
    bool backup;
  } cases[] = {{10, 10, true}, {9, 10, false}, {20, 10, true}, {0, 10, true},
               {3, 1, true},   {5, 0, false},  {5, -2, false}};
  for (const auto& c : cases) {
    // A backup left by the previous case would hide a save that made none.
    DeleteFileW((File() + L".bak").c_str());
    History.Clear();
    for (int i = 0; i < c.records; ++i) AppendRecord(MakeRecord(L"s", std::to_wstring(i)));
    Settings.BackupCount = c.count;
    SaveHistory();
    EXPECT_EQ(Exists(File() + L".bak"), c.backup) << c.records << " of " << c.count;
    if (c.backup) {
      // The backup holds what this save has just written, not the file's earlier content.
      EXPECT_EQ(ReadBytes(File() + L".bak"), ReadBytes(File()));
    }
  }
}

TEST_F(Store, ResetEmptiesTheFileAndTheHistory) {
  Records({L"one"});
  SaveHistory();
  ResetHistory();
  EXPECT_EQ(RecordCount(), 0);
  EXPECT_EQ(ReadBytes(File()), "");
  // A reset must also work with no file to empty, and creates one.
  DeleteFileW(File().c_str());
  ResetHistory();
  EXPECT_TRUE(Exists(File()));
}

// A full disk: a small tmpfs linked as drive Q: by the test script.
TEST_F(Store, SaveOnAFullDiskKeepsTheOldFile) {
  if (GetFileAttributesW(L"Q:\\") == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no drive Q:";
  TempDir q(L"Q:\\");
  UseHistoryFile(q.File(L"history.txt"));
  Records({L"old record"});
  SaveHistory();
  const std::string old = ReadBytes(File());
  // Without this check, an empty old file would let the later comparison pass without proving
  // anything.
  ASSERT_FALSE(old.empty());
  // Each character becomes one byte in the file, so this save needs about 200,000 bytes more on
  // the small disk.
  AppendRecord(MakeRecord(L"s", std::wstring(200000, L'x')));
  // The answerer has to exist before the save, which shows the error box and waits for a button.
  BoxAnswerer answer(IDOK);
  SaveHistory();
  ASSERT_TRUE(answer.WaitForBox());
  const std::wstring text = answer.LastText();
  EXPECT_NE(text.find(L"Untrapped Error #61 (Disk full)"), std::wstring::npos)
      << std::string(text.begin(), text.end());
  EXPECT_NE(answer.LastText().find(L"execution of SAVEHIST"), std::wstring::npos);
  EXPECT_EQ(ReadBytes(File()), old);
  // The partly written temporary file must go as well, or it would keep using up the full disk.
  EXPECT_FALSE(Exists(File() + L".new"));
}

TEST_F(Store, AFailedReadProtectsTheUnreadRecords) {
  Records({L"precious"});
  SaveHistory();
  const std::string old = ReadBytes(File());
  // A share mode of 0 makes every other attempt to open the file fail until this handle is closed.
  HANDLE lock = CreateFileW(File().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  {
    BoxAnswerer answer(IDOK);
    LoadHistory();
    ASSERT_TRUE(answer.WaitForBox());
    EXPECT_NE(answer.LastText().find(L"LOADHIST"), std::wstring::npos);
  }
  EXPECT_EQ(RecordCount(), 0);
  // The flag outlives the failed load, and it is what makes later saves set the unread file aside
  // before replacing it.
  EXPECT_TRUE(HistoryFileUnread);
  AppendRecord(MakeRecord(L"s", L"new"));
  {
    BoxAnswerer answer(IDOK);
    SaveHistory();  // the records cannot be kept safe while the file is held: nothing is written
    ASSERT_TRUE(answer.WaitForBox());
  }
  // The handle must be closed before the check, since ReadBytes could not open the file either.
  CloseHandle(lock);
  EXPECT_EQ(ReadBytes(File()), old);
  {
    // With the file free again, the save first keeps the old bytes under the .unread name, then
    // writes the new record and tells the user.
    BoxAnswerer told(IDOK);
    SaveHistory();
    ASSERT_TRUE(told.WaitForBox()) << "the user is told where the records went";
    EXPECT_EQ(told.Count(), 1);
    EXPECT_EQ(told.LastCaption(), L"Scrapkeep");
    EXPECT_NE(told.LastText().find(File() + L".unread"), std::wstring::npos) << told.LastText();
  }
  EXPECT_EQ(ReadBytes(File() + L".unread"), old) << "the unread records are kept beside it";
  {
    // The flag was cleared by the successful save, so this one is ordinary and shows no box within
    // half a second.
    BoxAnswerer none(IDOK);
    SaveHistory();
    EXPECT_FALSE(none.WaitForBox(500)) << "once";
  }
  EXPECT_EQ(RecordCount(), 1);
  EXPECT_FALSE(HistoryFileUnread);
}

// The names for the unread records taken by a link that leads nowhere and a folder: passed
// over, and named.
TEST_F(Store, NamesTakenForTheUnreadRecordsArePassedOverAndNamed) {
  Records({L"precious"});
  SaveHistory();
  const std::string old = ReadBytes(File());
  WriteBytes(dir.File(L"gone.txt"), "soon gone");
  // The link is made while its target exists and the target is then deleted, which leaves a link
  // that leads nowhere. With a folder at .unread2, the first usable name is .unread3.
  ASSERT_TRUE(MakeSymbolicLink(dir, L"history.txt.unread", L"gone.txt"));
  DeleteFileW(dir.File(L"gone.txt").c_str());
  ASSERT_TRUE(CreateDirectoryW((File() + L".unread2").c_str(), nullptr));
  ForgetLeftAloneForTesting();
  HANDLE lock = CreateFileW(File().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  {
    BoxAnswerer answer(IDOK);
    LoadHistory();
    ASSERT_TRUE(answer.WaitForBox());
  }
  CloseHandle(lock);
  AppendRecord(MakeRecord(L"s", L"new"));
  std::vector<std::wstring> texts;
  {
    BoxAnswerer told(IDOK);
    SaveHistory();
    // The texts are copied out while the answerer still exists, because the checks come after its
    // scope ends.
    texts = told.Texts();
  }
  ForgetLeftAloneForTesting();
  EXPECT_EQ(ReadBytes(File() + L".unread3"), old);
  // Writing to .unread without looking at what it is would have created the link's target.
  EXPECT_FALSE(Exists(dir.File(L"gone.txt"))) << "nothing made through the link";
  // One box says where the records went, then one follows for each name passed over, in the order
  // they were tried.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_NE(texts[0].find(File() + L".unread3"), std::wstring::npos) << texts[0];
  EXPECT_NE(texts[1].find(L"\r\n" + File() + L".unread\r\n"), std::wstring::npos) << texts[1];
  EXPECT_NE(texts[1].find(L"a link to a file that is not there"), std::wstring::npos);
  EXPECT_NE(texts[2].find(L"\r\n" + File() + L".unread2\r\n"), std::wstring::npos) << texts[2];
}

TEST_F(Store, AFileLargerThanTheProcessCanHoldIsRefusedAndProtected) {
  Records({L"held before"});
  {
    // A sparse file of 3 GB: more than a 32-bit process can hold, whatever its flags.
    HANDLE big = CreateFileW(File().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(big, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size{};
    // Moving the end of the file sets its size without writing 3 GB of data.
    size.QuadPart = 3ll << 30;
    ASSERT_TRUE(SetFilePointerEx(big, size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(big));
    CloseHandle(big);
  }
  {
    BoxAnswerer answer(IDOK);
    LoadHistory();
    ASSERT_TRUE(answer.WaitForBox());
    EXPECT_NE(answer.LastText().find(L"Untrapped Error #7 (Out of memory)"), std::wstring::npos)
        << answer.LastText();
  }
  EXPECT_EQ(HistoryElements(),
            (std::vector<std::wstring>{L"", MakeRecord(L"03-07-2024  14:05:09", L"held before")}))
      << "the history goes on with what it held";
  EXPECT_TRUE(HistoryFileUnread) << "no save may replace the file";
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(File().c_str(), GetFileExInfoStandard, &data));
  // 3 GB is 3,221,225,472 bytes, which fits in the low 32 bits, so the high part is 0. An
  // unchanged size shows that the load left the file alone.
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.nFileSizeLow, 3u << 30);
  DeleteFileW(File().c_str());
}

// Reserves every free stretch of the address space of 1 MB or more, so that a large allocation
// finds no room while small ones still do; gives it all back when it goes.
class AddressSpaceFiller {
 public:
  AddressSpaceFiller() {
    // Room for every entry is taken beforehand, as push_back could not count on growing the list
    // once the address space is full.
    blocks_.reserve(8192);
    // Starts at 1 GB, repeats a size while it succeeds and halves it on failure, stopping below 1
    // MB. The cap of 8192 blocks bounds the loop where the address space is too large to fill.
    for (SIZE_T size = SIZE_T(1) << 30; size >= (SIZE_T(1) << 20) && blocks_.size() < 8192;) {
      // Reserving takes addresses only; no memory is committed, so the machine itself does not run
      // short.
      if (void* p = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS))
        blocks_.push_back(p);
      else
        size /= 2;
    }
  }
  ~AddressSpaceFiller() {
    // Releasing a reservation requires a size of 0 and the address VirtualAlloc returned.
    for (void* p : blocks_) VirtualFree(p, 0, MEM_RELEASE);
  }
  // A copy would release the same blocks a second time.
  AddressSpaceFiller(const AddressSpaceFiller&) = delete;
  AddressSpaceFiller& operator=(const AddressSpaceFiller&) = delete;

 private:
  std::vector<void*> blocks_;
};

TEST_F(Store, ACaptureWithNoRoomIsReportedAndTheHistoryGoesOn) {
  Records({L"held before"});
  SaveHistory();
  // The text goes on the clipboard before the address space is filled, so that only the capture
  // runs out of room.
  SetClipboardTextAsOther(std::wstring(16u << 20, L'z'));  // 32 MB of UTF-16
  {
    BoxAnswerer answer(IDOK);
    {
      // The inner scope gives the space back before the box is checked, so the test's own strings
      // can be allocated again.
      AddressSpaceFiller full;
      AppendCapture();
    }
    ASSERT_TRUE(answer.WaitForBox());
    EXPECT_NE(answer.LastText().find(L"Untrapped Error #7 (Out of memory)"), std::wstring::npos)
        << answer.LastText();
    EXPECT_NE(answer.LastText().find(L"APPENDCA"), std::wstring::npos) << answer.LastText();
  }
  EXPECT_EQ(HistoryElements(),
            (std::vector<std::wstring>{L"", MakeRecord(L"03-07-2024  14:05:09", L"held before")}))
      << "the history goes on with what it held";
  // A normal capture and save now succeed, so the fault left nothing locked or half changed.
  SetClipboardTextAsOther(L"after the fault");
  AppendCapture();
  SaveHistory();
  ASSERT_EQ(RecordCount(), 2);
  EXPECT_EQ(RecordContent(RecordText(2)), L"after the fault");
  EXPECT_NE(ReadBytes(File()).find("held before"), std::string::npos);
}

// --- child processes: a save killed midway, and the error report's exit codes ---

std::wstring EnvVar(const wchar_t* name) {
  wchar_t buf[1024] = {};
  const DWORD n = GetEnvironmentVariableW(name, buf, 1024);
  return n ? std::wstring(buf, n) : std::wstring();
}

// Runs one test of this same program in a new process. The child tests are disabled, so the
// command line has to allow those. The caller closes both handles; if the start fails they stay
// null, which callers check.
PROCESS_INFORMATION StartChild(const std::wstring& filter, const std::wstring& var,
                               const std::wstring& value) {
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring cmd =
      L"\"" + std::wstring(exe) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" + filter;
  // The child receives a copy of this process's environment when it is created, so the variable
  // must be set before that and can be removed straight after.
  SetEnvironmentVariableW(var.c_str(), value.c_str());
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write to its command line, so it gets the string's own buffer and not a
  // constant.
  CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableW(var.c_str(), nullptr);
  return pi;
}

// The number tells records apart and the 3000 characters make the file grow quickly. Parent and
// child both build the text here, so the parent knows what each record must contain.
std::wstring BigContent(int i) {
  return L"record " + std::to_wstring(i) + std::wstring(3000, L'x');
}

TEST_F(Store, DISABLED_ChildSavesForever) {
  const std::wstring target = EnvVar(L"SCRAPKEEP_SAVE_TARGET");
  // Without a target, a plain run of the disabled tests would never end.
  if (target.empty()) GTEST_SKIP();
  UseHistoryFile(target);
  Settings.BackupCount = 0;
  History.Clear();
  // The loop has no exit: the parent ends it by killing the process.
  for (int i = 1;; ++i) {
    AppendRecord(MakeRecord(L"03-07-2024  14:05:09", BigContent(i)));
    SaveHistory();
  }
}

TEST_F(Store, AProcessKilledDuringASaveLeavesACompleteFile) {
  std::mt19937 random(12345);
  for (int round = 0; round < 6; ++round) {
    // A new name for each round means the wait below sees this child's first save, not a file from
    // an earlier round.
    const std::wstring target = dir.File(L"killed" + std::to_wstring(round) + L".txt");
    PROCESS_INFORMATION pi =
        StartChild(L"Store.DISABLED_ChildSavesForever", L"SCRAPKEEP_SAVE_TARGET", target);
    ASSERT_NE(pi.hProcess, nullptr);
    // let it get going, then kill it at an arbitrary moment of its saving
    for (int i = 0; i < 500 && !Exists(target); ++i) Sleep(10);
    // Waits 300 to 999 ms after the first file appears, so the kill lands at a different point of
    // the saving in different rounds.
    Sleep(300 + random() % 700);
    TerminateProcess(pi.hProcess, 9);
    // TerminateProcess only asks for the end; the file is read once the process has really gone.
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    const HistoryBuffer loaded = HistoryBuffer::FromFile(ReadBytes(target));
    // Element 0 is the preamble, so two elements mean at least one whole record was saved.
    ASSERT_GE(loaded.ElementCount(), 2u) << "round " << round;
    // Comparing each record in full catches a cut-off last record, which a count alone would miss.
    for (std::size_t i = 1; i < loaded.ElementCount(); ++i)
      ASSERT_EQ(WideFromAnsi(loaded.Element(i)),
                MakeRecord(L"03-07-2024  14:05:09", BigContent(static_cast<int>(i))))
          << "round " << round << " record " << i;
  }
}

TEST_F(Store, DISABLED_ChildReportsAnError) {
  const std::wstring number = EnvVar(L"SCRAPKEEP_REPORT");
  if (number.empty()) GTEST_SKIP();
  ReportError(_wtoi(number.c_str()), "SaveHistory");
  // Reached only if ReportError returns, so exit code 7 tells continuing apart from the 255 of a
  // report that ends the process.
  ExitProcess(7);  // OK continues with the next step
}

TEST_F(Store, ErrorReportEndsTheProcessOnCancelAndForFatalNumbers) {
  struct {
    const wchar_t* number;
    int button;
    DWORD exitCode;
  } cases[] = {{L"61", IDCANCEL, 255}, {L"61", IDOK, 7}, {L"241", IDOK, 255}};
  for (const auto& c : cases) {
    PROCESS_INFORMATION pi =
        StartChild(L"Store.DISABLED_ChildReportsAnError", L"SCRAPKEEP_REPORT", c.number);
    ASSERT_NE(pi.hProcess, nullptr);
    // The box belongs to the child, so the answerer is given that process's id.
    BoxAnswerer answer(c.button, pi.dwProcessId);
    const DWORD waited = WaitForSingleObject(pi.hProcess, 20000);
    // A child still waiting after 20 seconds is ended here, so a missed box fails the test and
    // leaves no process behind.
    if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(waited, WAIT_OBJECT_0);
    EXPECT_EQ(code, c.exitCode) << c.number;
    EXPECT_EQ(answer.LastCaption(), L"Error") << "the platform's default caption";
    const std::wstring head = std::wstring(L"Untrapped Error #") + c.number + L" (";
    EXPECT_EQ(answer.LastText().substr(0, head.size()), head);
  }
}

}  // namespace
