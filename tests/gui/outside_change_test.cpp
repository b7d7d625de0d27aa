// Another program writes the history file while the window runs: its version wins, and the
// program's own change is made on top of it or, where it cannot be, saved after the other
// version has been kept aside under a name of its own.
#include <gtest/gtest.h>

#include "record_helpers.h"
#include "record_text.h"

#include <algorithm>

#include "commands/command_ids.h"
#include "history/history_format.h"
#include "history/history_store.h"
#include "platform/text.h"
#include "settings/settings_file.h"
#include "test_support.h"
#include "view/history_list.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

const std::string OtherStamp = "11-12-2025  08:30:00";

// The first record is long, so that an edit of it lies far before the compared last bytes.
const std::string LongFirst = "one\r\n" + std::string(6000, 'x');

std::string Separated(const std::string& content) {
  return std::string(RecordSeparatorBytes) + OtherStamp + AnsiFromWide(RuleLine) + content;
}

// Writes bytes into the file where they stand, keeping the file and its size.
void WriteInPlace(const std::wstring& path, std::size_t at, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  SetFilePointer(h, static_cast<LONG>(at), nullptr, FILE_BEGIN);
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
}

// A write within the file system's clock tick of the program's own last write can keep the
// file's time: an editor's save takes longer. The time is moved on as such a save moves it.
void MoveLastWriteOn(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES | GENERIC_READ, 0, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME t{};
  GetFileTime(h, nullptr, nullptr, &t);
  ULARGE_INTEGER v{};
  v.LowPart = t.dwLowDateTime;
  v.HighPart = t.dwHighDateTime;
  v.QuadPart += 20'000'000;  // two seconds
  t.dwLowDateTime = v.LowPart;
  t.dwHighDateTime = v.HighPart;
  SetFileTime(h, nullptr, nullptr, &t);
  CloseHandle(h);
}

struct OutsideCase {
  const char* name;
  // Changes the file as another program does; returns the text of theirs to find afterwards.
  std::string (*change)(const std::wstring& path);
};

const OutsideCase OutsideChanges[] = {
    {"a record appended",
     [](const std::wstring& path) {
       WriteBytes(path, ReadBytes(path) + Separated("appended by another"));
       return std::string("appended by another");
     }},
    {"replaced by rename with one more record",
     [](const std::wstring& path) {
       const std::wstring temp = path + L".tmp";
       WriteBytes(temp, ReadBytes(path) + Separated("saved by an editor"));
       EXPECT_TRUE(MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
       return std::string("saved by an editor");
     }},
    {"an older record edited in place, same length",
     [](const std::wstring& path) {
       const std::string bytes = ReadBytes(path);
       WriteInPlace(path, bytes.find("one\r\n"), "ONE");
       MoveLastWriteOn(path);
       return std::string("ONE");
     }},
    {"an older record edited, another length",
     [](const std::wstring& path) {
       std::string bytes = ReadBytes(path);
       bytes.replace(bytes.find("one\r\n"), 3, "one, edited");
       WriteBytes(path, bytes);
       MoveLastWriteOn(path);
       return std::string("one, edited");
     }},
    {"deleted and put back with one more record",
     [](const std::wstring& path) {
       const std::string bytes = ReadBytes(path);
       EXPECT_TRUE(DeleteFileW(path.c_str()));
       WriteBytes(path, bytes + Separated("put back by another"));
       return std::string("put back by another");
     }},
};

std::vector<std::wstring> ContentColumn() {
  std::vector<std::wstring> out;
  for (int row = 1; row <= RowCount(); ++row) out.push_back(CellText(row, 2));
  return out;
}

bool Lists(const std::wstring& content) {
  const std::vector<std::wstring> rows = ContentColumn();
  return std::find(rows.begin(), rows.end(), content) != rows.end();
}

TEST(OutsideChange, AnotherProgramsChangeStaysAndTheCaptureGoesOnTop) {
  AllowTestTime(240);
  for (const OutsideCase& c : OutsideChanges) {
    SCOPED_TRACE(c.name);
    MainWindowFixture f("AutoCapture=1\r\n", HistoryBytes({LongFirst, "two", "three"}));
    Pump();
    // The start's capture of what the clipboard held is saved first, as the program left it.
    ASSERT_TRUE(PumpUntil([&] {
      WaitForHistoryWrites();
      return ReadBytes(f.HistoryFile()) == std::string(History.Bytes());
    }));
    const int before = RecordCount();
    BoxAnswerer none(IDOK);
    const std::string theirs = c.change(f.HistoryFile());
    const std::wstring captured = L"captured after " + WideFromAnsi(c.name);
    SetClipboardTextAsOther(captured);
    ASSERT_TRUE(PumpUntil([&] {
      WaitForHistoryWrites();
      return Lists(captured) && Lists(WideFromAnsi(theirs)) &&
             ReadBytes(f.HistoryFile()).find(AnsiFromWide(captured)) != std::string::npos;
    }));
    Settle();
    WaitForHistoryWrites();
    const std::string file = ReadBytes(f.HistoryFile());
    EXPECT_EQ(file, std::string(History.Bytes())) << "the list shows what the file holds";
    EXPECT_NE(file.find(theirs), std::string::npos);
    EXPECT_TRUE(file.ends_with(AnsiFromWide(captured))) << "the capture is the newest record";
    EXPECT_EQ(RowCount(), RecordCount());
    EXPECT_EQ(CellText(SelectedRow(), 2), captured);
    const bool added = std::string(c.name).find("edited") == std::string::npos;
    EXPECT_EQ(RecordCount(), before + (added ? 2 : 1));
    EXPECT_EQ(none.Count(), 0) << none.LastText();
    EXPECT_FALSE(Exists(f.HistoryFile() + L".other"));
    // Nothing beside the file would have a start cut it: the next start says nothing.
    f.Close();
    BoxAnswerer atStart(IDOK);
    MainWindowFixture again("", file);
    EXPECT_EQ(ReadBytes(again.HistoryFile()), file);
    EXPECT_EQ(atStart.Count(), 0) << atStart.LastText();
  }
}

// An edit of the program's cannot go on top of another program's edit: their version is kept
// beside the history under a name the box gives, and the program's is saved.
TEST(OutsideChange, ADeleteAfterAnotherProgramsEditKeepsTheirVersionAside) {
  MainWindowFixture f("Ask=0\r\n", HistoryBytes({"one", "two", "three"}));
  std::string theirs = ReadBytes(f.HistoryFile());
  theirs.replace(theirs.find("two"), 3, "two, edited by another");
  WriteBytes(f.HistoryFile(), theirs);
  MoveLastWriteOn(f.HistoryFile());
  theirs = ReadBytes(f.HistoryFile());
  // A copy aside from an earlier time keeps its name.
  WriteBytes(f.HistoryFile() + L".other", "an earlier copy");
  BoxAnswerer told(IDOK);
  ClearRowSelection(SelectedRow());
  SelectRow(RowOfRecord(1));
  f.Command(ID_DeleteItem);
  ASSERT_TRUE(told.WaitForBox());
  const std::wstring kept = f.HistoryFile() + L".other2";
  EXPECT_NE(told.LastText().find(L"\r\n" + kept), std::wstring::npos) << told.LastText();
  EXPECT_EQ(ReadBytes(kept), theirs) << "theirs, whole";
  EXPECT_EQ(ReadBytes(f.HistoryFile() + L".other"), "an earlier copy");
  WaitForHistoryWrites();
  EXPECT_EQ(ReadBytes(f.HistoryFile()), HistoryBytes({"two", "three"})) << "the program's";
  EXPECT_EQ(ContentColumn(), (std::vector<std::wstring>{L"two", L"three"}));
  // The file is the program's own again: its next change is saved with nothing kept aside.
  SelectRow(RowOfRecord(1));
  f.Command(ID_DeleteItem);
  WaitForHistoryWrites();
  EXPECT_EQ(ReadBytes(f.HistoryFile()), HistoryBytes({"three"}));
  EXPECT_FALSE(Exists(f.HistoryFile() + L".other3"));
  EXPECT_EQ(told.Count(), 1);
}

// With no name left for their version, nothing is written over it: the program's change waits
// in memory and is saved once their version can be kept.
TEST(OutsideChange, TheirVersionIsNeverOverwrittenWhenItCannotBeKeptAside) {
  MainWindowFixture f("Ask=0\r\n", HistoryBytes({"one", "two", "three"}));
  for (int i = 1; i < 1000; ++i)
    WriteBytes(f.HistoryFile() + L".other" + (i == 1 ? L"" : std::to_wstring(i)), "taken");
  std::string theirs = ReadBytes(f.HistoryFile());
  theirs.replace(theirs.find("two"), 3, "TWO");
  WriteBytes(f.HistoryFile(), theirs);
  MoveLastWriteOn(f.HistoryFile());
  {
    BoxAnswerer told(IDOK);
    ClearRowSelection(SelectedRow());
    SelectRow(RowOfRecord(1));
    f.Command(ID_DeleteItem);
    ASSERT_TRUE(told.WaitForBox());
    EXPECT_NE(told.LastText().find(L"Untrapped Error"), std::wstring::npos) << told.LastText();
  }
  WaitForHistoryWrites();
  EXPECT_EQ(ReadBytes(f.HistoryFile()), theirs) << "theirs, untouched";
  EXPECT_EQ(RecordCount(), 2) << "the delete waits in memory";
  ASSERT_TRUE(DeleteFileW((f.HistoryFile() + L".other500").c_str()));
  BoxAnswerer told(IDOK);
  SelectRow(RowOfRecord(1));
  f.Command(ID_DeleteItem);
  ASSERT_TRUE(told.WaitForBox());
  EXPECT_NE(told.LastText().find(f.HistoryFile() + L".other500"), std::wstring::npos)
      << told.LastText();
  EXPECT_EQ(ReadBytes(f.HistoryFile() + L".other500"), theirs);
  WaitForHistoryWrites();
  EXPECT_EQ(ReadBytes(f.HistoryFile()), HistoryBytes({"three"}));
}

}  // namespace
