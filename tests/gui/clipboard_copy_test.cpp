// Copying a record back while another program holds the clipboard open.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "commands/command_ids.h"
#include "history/history_store.h"
#include "mainwindow/main_window.h"
#include "platform/text.h"
#include "record_helpers.h"
#include "record_text.h"
#include "test_support.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

struct BusyCase {
  const char* name;
  bool letGo;  // the holder lets go once the program has found the clipboard held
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
    ClipboardHolder hold;
    OpenClipboardWatch watch([&] {
      if (c.letGo) hold.Release();
    });
    ASSERT_TRUE(watch.Active());
    ASSERT_TRUE(hold.Hold());
    f.Command(ID_CopyItem);
    EXPECT_GE(watch.Failures(), 1) << "the program found the clipboard held";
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
                         ::testing::Values(BusyCase{"HeldForAMoment", true, true},
                                           BusyCase{"HeldThroughout", false, false}),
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
    WaitUntil([&] { return (box = OpenBox()) != nullptr; });
    release = true;
    if (!box) return;
    boxText = WindowText(GetDlgItem(box, 0xFFFF));
    for (int i = 0; i < 3; ++i) {
      // Each copy is handled before the next, as a person's copies are.
      SetClipboardTextAsOther(L"meanwhile " + std::to_wstring(i));
      const int want = before + i + 1;
      WaitUntil([&] { return ListedRows() >= want; });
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

// A window of this thread in the clipboard viewer chain: it is told of a change as the change's
// CloseClipboard runs, and then another program takes the clipboard once it is found empty, as
// the bridge to the X clipboard or a clipboard manager may right after a change.
class TakeAfterTheEmpty {
 public:
  explicit TakeAfterTheEmpty(ClipboardHolder& holder) : holder_(holder) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ScrapkeepTestTakeAfterTheEmpty";
    RegisterClassW(&wc);
    current_ = this;
    window_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              wc.hInstance, nullptr);
    next_ = SetClipboardViewer(window_);
    armed_ = true;
  }
  ~TakeAfterTheEmpty() {
    ChangeClipboardChain(window_, next_);
    DestroyWindow(window_);
    current_ = nullptr;
  }
  TakeAfterTheEmpty(const TakeAfterTheEmpty&) = delete;
  TakeAfterTheEmpty& operator=(const TakeAfterTheEmpty&) = delete;
  bool Taken() const { return taken_; }

 private:
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    TakeAfterTheEmpty* self = current_;
    if (self && m == WM_DRAWCLIPBOARD) {
      if (self->armed_ && !self->taken_ && CountClipboardFormats() == 0)
        self->taken_ = self->holder_.Hold();
      if (self->next_) SendMessageW(self->next_, m, wp, lp);
      return 0;
    }
    if (self && m == WM_CHANGECBCHAIN) {
      if (reinterpret_cast<HWND>(wp) == self->next_)
        self->next_ = reinterpret_cast<HWND>(lp);
      else if (self->next_)
        SendMessageW(self->next_, m, wp, lp);
      return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
  }
  inline static TakeAfterTheEmpty* current_ = nullptr;
  ClipboardHolder& holder_;
  HWND window_ = nullptr;
  HWND next_ = nullptr;
  bool armed_ = false;
  bool taken_ = false;
};

// The copy empties the clipboard and closes it, then opens it again to place the text; another
// program that opens it in between must not make the copy fail: the second opening waits for it
// as the first does.
TEST(CopyOnABusyClipboard, AnotherProgramOpeningItRightAfterTheEmptyIsWaitedFor) {
  struct Case {
    const char* name;
    const char* ini;
    int command;
    const wchar_t* copied;
  };
  const Case cases[] = {
      {"selected record", "ShowCheckBoxes=0\r\n", ID_CopyItem, L"first"},
      {"checked records", "ShowCheckBoxes=1\r\n", ID_ToolCopy, L"first\r\nsecond"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindowFixture f(c.ini, HistoryBytes({"first", "second"}));
    SelectRow(RowOfRecord(1));
    CheckRecords({1, 2});
    SetClipboardTextAsOther(L"before");
    BoxAnswerer answer(IDOK);
    {
      ClipboardHolder hold;
      OpenClipboardWatch watch([&] { hold.Release(); });
      ASSERT_TRUE(watch.Active());
      TakeAfterTheEmpty taker(hold);
      f.Command(c.command);
      EXPECT_TRUE(taker.Taken()) << "another program had the clipboard right after the empty";
      EXPECT_GE(watch.Failures(), 1) << "and the program found it held";
    }
    EXPECT_EQ(ClipboardText(), c.copied);
    EXPECT_EQ(answer.Count(), 0) << AnsiFromWide(answer.LastText());
  }
}

}  // namespace
