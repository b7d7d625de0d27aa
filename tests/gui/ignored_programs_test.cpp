// The programs never recorded: a copy whose owner window belongs to a listed program leaves no
// record, automatic or pasted; another program's copy is recorded as usual.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/ignored_programs.h"
#include "commands/command_ids.h"
#include "history/history_store.h"
#include "record_text.h"
#include "settings/settings_file.h"
#include "test_support.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

// A helper program that owns the clipboard with a window of its own while it runs.
class ClipboardOwner {
 public:
  ClipboardOwner(const std::wstring& program, const std::wstring& text) {
    std::wstring line = L"\"" + TestExeFolder() + program + L".exe\" \"" + text + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &si, &info_) != 0;
  }
  ~ClipboardOwner() {
    if (!started_) return;
    PostThreadMessageW(info_.dwThreadId, WM_QUIT, 0, 0);
    if (WaitForSingleObject(info_.hProcess, PatientMs) != WAIT_OBJECT_0)
      TerminateProcess(info_.hProcess, 1);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  ClipboardOwner(const ClipboardOwner&) = delete;
  ClipboardOwner& operator=(const ClipboardOwner&) = delete;

  // The clipboard's owner window once it is this program's, or null after the time limit.
  HWND Window() const {
    HWND owner = nullptr;
    WaitUntil([&] {
      owner = GetClipboardOwner();
      DWORD pid = 0;
      return owner && GetWindowThreadProcessId(owner, &pid) && pid == info_.dwProcessId;
    });
    DWORD pid = 0;
    return owner && GetWindowThreadProcessId(owner, &pid) && pid == info_.dwProcessId ? owner
                                                                                      : nullptr;
  }
  bool Started() const { return started_; }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

bool Recorded(const std::wstring& text) {
  for (int r = 1; r <= RecordCount(); ++r)
    if (RecordContent(RecordText(r)) == text) return true;
  return false;
}

void RunListedProgramCase(const std::string& list) {
  MainWindowFixture f("AutoCapture=1\r\nIgnorePrograms=" + list + "\r\n");
  const struct {
    const wchar_t* program;
    const wchar_t* text;
    bool recorded;
  } cases[] = {
      {L"clip_owner", L"secret from a listed program", false},
      {L"clip_owner_other", L"text from another program", true},
  };
  // Both stay until the end: a change is judged while its owner's window still exists.
  std::vector<std::unique_ptr<ClipboardOwner>> owners;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const int before = RecordCount();
    owners.push_back(std::make_unique<ClipboardOwner>(c.program, c.text));
    ASSERT_TRUE(owners.back()->Started());
    const HWND window = owners.back()->Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(OwnerIgnored(window), !c.recorded);
    if (c.recorded) {
      ASSERT_TRUE(PumpUntil([&] { return RecordCount() == before + 1; }));
      EXPECT_EQ(RecordContent(RecordText(before + 1)), c.text);
    } else {
      // The paste command reads the clipboard at once, as a change does.
      f.Command(ID_PasteClipboard);
      Settle();
      EXPECT_EQ(RecordCount(), before);
    }
  }
  // The listed program's change had been handled before the other's was recorded.
  EXPECT_FALSE(Recorded(cases[0].text));
  WaitForHistoryWrites();
  EXPECT_EQ(ReadBytes(f.HistoryFile()).find("secret"), std::string::npos);
}

// The list is the program's own and is read whole: a name at the end of a list of 10,000
// characters counts as one at its start.
TEST(IgnoredPrograms, AListedProgramsCopyIsNotRecordedAndAnotherOnesIs) {
  std::string longList;
  while (longList.size() < 10000) longList += "tool" + std::to_string(longList.size()) + ".exe; ";
  for (const std::string& list :
       {std::string("other.exe; CLIP_OWNER.EXE"), longList + "CLIP_OWNER.EXE"}) {
    SCOPED_TRACE(list.size());
    RunListedProgramCase(list);
  }
}

TEST(IgnoredPrograms, NamesAreFileNamesInAListOfSemicolons) {
  const struct {
    const wchar_t* list;
    const wchar_t* image;
    bool listed;
  } cases[] = {
      {L"KeePass.exe", L"C:\\Program Files\\KeePass\\KeePass.exe", true},
      {L"keepass.EXE", L"C:\\Program Files\\KeePass\\KeePass.exe", true},
      {L"a.exe; KeePass.exe ;b.exe", L"C:\\x\\KeePass.exe", true},
      {L"a.exe;;b.exe;", L"C:\\x\\b.exe", true},
      {L"KeePass", L"C:\\x\\KeePass.exe", false},
      {L"Pass.exe", L"C:\\x\\KeePass.exe", false},
      {L"x", L"C:\\x\\KeePass.exe", false},
      {L"", L"C:\\x\\KeePass.exe", false},
      {L" ; ", L"C:\\x\\KeePass.exe", false},
      {L"KeePass.exe", L"KeePass.exe", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.list) + L" / " + c.image);
    EXPECT_EQ(ProgramListed(c.list, c.image), c.listed);
  }
}

TEST(IgnoredPrograms, AChangeWithoutAnOwnerWindowIsRecorded) {
  MainWindowFixture f("IgnorePrograms=gui_tests.exe\r\n");
  EXPECT_FALSE(OwnerIgnored(nullptr));
  SetClipboardTextAsOther(L"no owner");  // opened without a window
  f.Command(ID_PasteClipboard);
  EXPECT_TRUE(Recorded(L"no owner"));
}

}  // namespace
