// How the clipboard's reader hands copies in quick succession to the window: while copies keep
// coming the window still lists them, and while it is busy with the last hand-over it is handed
// the next ones at its own pace, not one a copy. The tests count hand-overs and copies, and
// measure no time: where the machine is slow, the bounds grow with the pauses it made.
#include <gtest/gtest.h>

#include "record_text.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/main_handles.h"
#include "capture/clipboard_reader.h"
#include "history/history_store.h"
#include "test_support.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

using Clock = std::chrono::steady_clock;

// Processes the window's messages until the condition holds, counting the reader's hand-overs;
// `handling` is set while the window handles one.
bool PumpCountingHandOvers(const std::function<bool()>& condition, int& handOvers,
                           std::atomic<bool>* handling = nullptr) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      const bool handOver = msg.message == WM_ClipboardRead && msg.hwnd == MainDialog;
      if (handOver) ++handOvers;
      if (handOver && handling) *handling = true;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      if (handling) *handling = false;
    }
    if (condition()) return true;
    if (GetTickCount() - start > PatientMs) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

// Waits on this thread, in steps of a millisecond, until the condition holds or the time runs out.
bool WaitClosely(const std::function<bool()>& condition) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > PatientMs) return false;
    Sleep(1);
  }
  return true;
}

std::vector<std::wstring> ContentsAfter(int from) {
  std::vector<std::wstring> out;
  for (int r = from + 1; r <= RecordCount(); ++r) out.push_back(RecordContent(RecordText(r)));
  return out;
}

std::vector<std::wstring> Texts(const std::wstring& prefix, int count) {
  std::vector<std::wstring> out;
  for (int i = 1; i <= count; ++i) out.push_back(prefix + std::to_wstring(i));
  return out;
}

// A stream of copies that never pauses, each set as soon as the reader has read the one before:
// the window lists its copies while it goes on. The stream ends once the window has listed ten
// of them, or after thousands of copies, far more than a quarter of a second holds.
TEST(HandOver, AStreamOfCopiesIsListedWhileItGoesOn) {
  AllowTestTime(240);
  MainWindowFixture f("AutoCapture=1\r\n", HistoryBytes({"earlier"}));
  Settle();
  const int before = RecordCount();
  constexpr int Most = 4000;
  std::atomic<int> set{0};
  std::atomic<bool> stop{false};
  std::thread stream([&] {
    for (int i = 1; i <= Most && !stop; ++i) {
      const unsigned long read = ClipboardStatesReadForTesting();
      SetClipboardTextAsOther(L"stream " + std::to_wstring(i));
      set = i;
      WaitClosely([&] { return ClipboardStatesReadForTesting() > read || stop; });
    }
  });
  int handOvers = 0;
  int setWhenListed = 0;
  const bool listed = PumpCountingHandOvers(
      [&] {
        setWhenListed = set;
        return RecordCount() >= before + 10 || setWhenListed == Most;
      },
      handOvers);
  stop = true;
  stream.join();
  ASSERT_TRUE(listed) << "no hand-over of the stream in time";
  EXPECT_LT(setWhenListed, Most) << "nothing of the stream was listed until it ended";
  const int sent = set;
  ASSERT_TRUE(PumpUntil([&] { return RecordCount() >= before + sent; }));
  Settle();
  EXPECT_EQ(ContentsAfter(before), Texts(L"stream ", sent)) << "each copy once, in order";
}

// Makes the window slow: the status text of a hand-over it handles waits until the reader has
// read one copy more, or until the copies have ended.
struct SlowHandOvers {
  std::atomic<bool>* handling;
  std::atomic<bool>* copiesEnded;
};

LRESULT CALLBACK SlowStatusBar(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR data) {
  const auto* slow = reinterpret_cast<const SlowHandOvers*>(data);
  if (message == SB_SETTEXTW && slow->handling->exchange(false)) {
    const unsigned long read = ClipboardStatesReadForTesting();
    WaitUntil([&] { return ClipboardStatesReadForTesting() > read || *slow->copiesEnded; });
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

// Thirty copies 20 ms apart while the window is slow: each hand-over keeps the window busy until
// the reader has read the next copy. Those copies are handed on at the window's pace (after a
// pause of the copies, or a quarter of a second after the first of them waited), so the window
// gets a handful of hand-overs, not one a copy. Each copy that the machine made wait long enough
// for a pause may cost a hand-over of its own, as may each quarter of a second the burst took.
TEST(HandOver, CopiesWhileTheWindowIsBusyAreHandedOnAtItsPace) {
  AllowTestTime(240);
  MainWindowFixture f("AutoCapture=1\r\n", HistoryBytes({"earlier"}));
  Settle();
  const int before = RecordCount();
  constexpr int Copies = 30;

  std::mutex lock;
  std::vector<Clock::time_point> reads;
  SetClipboardAfterHoldForTesting([&] {
    const std::lock_guard<std::mutex> hold(lock);
    reads.push_back(Clock::now());
  });
  std::atomic<bool> handling{false}, setterDone{false};
  SlowHandOvers slow{&handling, &setterDone};
  ASSERT_TRUE(SetWindowSubclass(StatusBar, SlowStatusBar, 1, reinterpret_cast<DWORD_PTR>(&slow)));

  std::thread setter([&] {
    for (const std::wstring& text : Texts(L"paced ", Copies)) {
      SetClipboardTextAsOther(text);
      Sleep(20);
    }
    setterDone = true;
  });
  int handOvers = 0;
  const bool taken =
      PumpCountingHandOvers([&] { return RecordCount() >= before + Copies; }, handOvers, &handling);
  setterDone = true;
  setter.join();
  RemoveWindowSubclass(StatusBar, SlowStatusBar, 1);
  SetClipboardAfterHoldForTesting(nullptr);
  ASSERT_TRUE(taken) << RecordCount() - before << " of " << Copies << " copies listed";
  Settle();
  EXPECT_EQ(ContentsAfter(before), Texts(L"paced ", Copies)) << "each copy once, in order";

  const std::lock_guard<std::mutex> hold(lock);
  ASSERT_GE(reads.size(), 2u);
  int pauses = 0;
  for (std::size_t i = 1; i < reads.size(); ++i)
    if (reads[i] - reads[i - 1] >= std::chrono::milliseconds(50)) ++pauses;
  const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(reads.back() - reads[1]);
  const int quarters = static_cast<int>(span.count() / 250) + 1;
  // The first copy's own, one per quarter of a second, the last copies' after their pause.
  const int allowed = 1 + quarters + 1 + pauses;
  EXPECT_LE(handOvers, allowed) << reads.size() << " reads over " << span.count() << " ms, "
                                << pauses << " of them after a pause";
}

}  // namespace
