// Copying a record back while another program holds the clipboard open.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "commands/command_ids.h"
#include "record_helpers.h"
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

}  // namespace
