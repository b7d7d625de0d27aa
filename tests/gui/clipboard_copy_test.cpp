// Copying a record back while another program holds the clipboard open.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "commands/command_ids.h"
#include "history/history_store.h"
#include "mainwindow/main_window.h"
#include "record_helpers.h"
#include "record_text.h"
#include "test_support.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

// Holds the clipboard open from a window of its own, as another program does, for a while.
class ClipboardHolder {
 public:
  explicit ClipboardHolder(DWORD milliseconds) {
    thread_ = std::thread([this, milliseconds] {
      HWND own = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                 nullptr);
      if (OpenClipboard(own)) {
        holding_ = true;
        Sleep(milliseconds);
        CloseClipboard();
      }
      DestroyWindow(own);
      done_ = true;
    });
    while (!holding_ && !done_) Sleep(1);
  }
  ~ClipboardHolder() { thread_.join(); }
  bool Holding() const { return holding_; }

 private:
  std::atomic<bool> holding_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

struct BusyCase {
  const char* name;
  DWORD holdMs;
  bool copied;
};

class CopyOnABusyClipboard : public ::testing::TestWithParam<BusyCase> {};

TEST_P(CopyOnABusyClipboard, WaitsForAMomentAndReportsALastingHold) {
  const BusyCase& c = GetParam();
  MainWindowFixture f("", HistoryBytes({"first", "second"}));
  SelectRow(RowOfRecord(1));
  SetClipboardTextAsOther(L"before");
  BoxAnswerer answer(IDOK);
  {
    ClipboardHolder hold(c.holdMs);
    ASSERT_TRUE(hold.Holding());
    f.Command(ID_CopyItem);
  }
  EXPECT_EQ(ClipboardText(), c.copied ? L"first" : L"before");
  if (c.copied) {
    EXPECT_EQ(answer.Count(), 0);
  } else {
    ASSERT_TRUE(answer.WaitForBox());
    EXPECT_EQ(answer.LastText().substr(0, 85),
              L"Untrapped Error #70 (Permission denied)\r\n"
              L"has occurred following execution of COPYTOCL");
  }
}

INSTANTIATE_TEST_SUITE_P(Records, CopyOnABusyClipboard,
                         ::testing::Values(BusyCase{"HeldForAMoment", 100, true},
                                           BusyCase{"HeldThroughout", 3000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

BOOL CALLBACK FindOwnBox(HWND w, LPARAM p) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  wchar_t cls[16] = {};
  GetClassNameW(w, cls, 16);
  if (pid == GetCurrentProcessId() && IsWindowVisible(w) && std::wstring(cls) == L"#32770" &&
      GetDlgItem(w, 0xFFFF)) {
    *reinterpret_cast<HWND*>(p) = w;
    return FALSE;
  }
  return TRUE;
}

// A message box of this process, or null.
HWND OpenBox() {
  HWND found = nullptr;
  EnumWindows(FindOwnBox, reinterpret_cast<LPARAM>(&found));
  return found;
}

int ListedRows() {
  DWORD_PTR n = 0;
  SendMessageTimeoutW(ListView, LVM_GETITEMCOUNT, 0, 0, SMTO_NORMAL, 5000, &n);
  return static_cast<int>(n);
}

// The report of a copy that found the clipboard held runs a message loop: other programs' copies
// made while it is open are captured like any other, one record each.
TEST(CopyOnABusyClipboard, CopiesByOtherProgramsWhileTheReportIsOpenAreCaptured) {
  MainWindowFixture f("AutoCapture=1\r\n", HistoryBytes({"first", "second"}));
  SelectRow(RowOfRecord(1));
  const int before = RecordCount();
  ExpectingBoxes expecting;
  std::atomic<bool> release{false};
  std::atomic<bool> ready{false};  // the clipboard is held, or could not be
  std::thread holder([&] {
    HWND own =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    const bool held = OpenClipboard(own) != 0;
    ready = true;
    while (held && !release) Sleep(5);
    if (held) CloseClipboard();
    DestroyWindow(own);
  });
  while (!ready) Sleep(1);
  std::vector<int> listedAfter;
  std::wstring boxText;
  std::thread other([&] {
    HWND box = nullptr;
    for (int i = 0; i < 3000 && !(box = OpenBox()); ++i) Sleep(10);
    release = true;
    if (!box) return;
    boxText = WindowText(GetDlgItem(box, 0xFFFF));
    for (int i = 0; i < 3; ++i) {
      // Each copy is handled before the next, as a person's copies are.
      SetClipboardTextAsOther(L"meanwhile " + std::to_wstring(i));
      const int want = before + i + 1;
      for (int t = 0; t < 1000 && ListedRows() < want; ++t) Sleep(10);
      listedAfter.push_back(ListedRows());
    }
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  f.Command(ID_CopyItem);
  other.join();
  holder.join();
  EXPECT_EQ(boxText.substr(0, 39), L"Untrapped Error #70 (Permission denied)");
  EXPECT_EQ(listedAfter, (std::vector<int>{before + 1, before + 2, before + 3}));
  ASSERT_EQ(RecordCount(), before + 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(RecordContent(RecordText(before + 1 + i)), L"meanwhile " + std::to_wstring(i));
  WaitForHistoryWrites();
  EXPECT_EQ(ReadBytes(f.HistoryFile()), std::string(History.Bytes())) << "and saved";
}

}  // namespace
