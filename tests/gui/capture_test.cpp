// Each clipboard change by a program is one capture, however close two of them come.
#include <gtest/gtest.h>

#include "record_text.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/main_handles.h"
#include "capture/clipboard_reader.h"
#include "capture/clipboard_text.h"
#include "history/history_store.h"
#include "settings/settings_file.h"
#include "test_support.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

// Pumps the window's messages until the time since `start` has run out.
void PumpFor(DWORD start, DWORD milliseconds) {
  while (GetTickCount() - start < milliseconds) {
    Pump();
    Sleep(1);
  }
}

TEST(Capture, TheSameTextSetTwiceByAProgramIsTwoRecords) {
  MainWindowFixture f("AutoCapture=1\r\n", HistoryBytes({"earlier"}));
  Pump();
  for (DWORD gap : {30u, 60u, 90u}) {
    SCOPED_TRACE(gap);
    const int before = RecordCount();
    const std::wstring text = L"set twice " + std::to_wstring(gap);
    const DWORD start = GetTickCount();
    SetClipboardTextAsOther(text);
    PumpFor(start, gap);
    SetClipboardTextAsOther(text);
    ASSERT_TRUE(PumpUntil([&] { return RecordCount() == before + 2; }));
    Settle();
    EXPECT_EQ(RecordCount(), before + 2);
    EXPECT_EQ(RecordContent(RecordText(before + 1)), text);
    EXPECT_EQ(RecordContent(RecordText(before + 2)), text);
  }
  WaitForHistoryWrites();
  EXPECT_EQ(ReadBytes(f.HistoryFile()), std::string(History.Bytes())) << "every one is saved";
}

// The contents of the records after the first `from`, oldest first.
std::vector<std::wstring> ContentsAfter(int from) {
  std::vector<std::wstring> out;
  for (int r = from + 1; r <= RecordCount(); ++r) out.push_back(RecordContent(RecordText(r)));
  return out;
}

// Sets a text as another program and returns once the program's reader has read a clipboard
// state after it, without this thread (the window's) handling a message meanwhile.
void SetAndWaitUntilRead(const std::wstring& text) {
  const unsigned long before = ClipboardStatesReadForTesting();
  SetClipboardTextAsOther(text);
  ASSERT_TRUE(WaitUntil([&] { return ClipboardStatesReadForTesting() > before; }))
      << "the reader did not read " << testing::PrintToString(text);
}

// While the window's thread does other work, each copy is read as it comes, and every one
// becomes a record once the window gets round to it, once and in order.
TEST(Capture, CopiesMadeWhileTheWindowIsBusyAreEachRecordedOnceInOrder) {
  MainWindowFixture f("AutoCapture=1\r\n", HistoryBytes({"earlier"}));
  Settle();
  const int before = RecordCount();
  std::vector<std::wstring> texts;
  for (int i = 1; i <= 60; ++i) {
    texts.push_back(L"busy copy " + std::to_wstring(i));
    SetAndWaitUntilRead(texts.back());  // no message of the window is handled meanwhile
  }
  ASSERT_TRUE(PumpUntil([&] { return RecordCount() >= before + 60; }));
  Settle();
  EXPECT_EQ(ContentsAfter(before), texts);
  WaitForHistoryWrites();
  EXPECT_EQ(ReadBytes(f.HistoryFile()), std::string(History.Bytes())) << "every one is saved";
}

// A program that sets one text and then another at once: each clipboard state is recorded
// once, whichever states the reader saw; the last is always recorded, and the order kept.
TEST(Capture, TwoTextsSetAtOnceAreEachRecordedAtMostOnceInOrder) {
  MainWindowFixture f("AutoCapture=1\r\n", HistoryBytes({"earlier"}));
  Settle();
  for (int pair = 1; pair <= 20; ++pair) {
    SCOPED_TRACE(pair);
    const int before = RecordCount();
    const std::wstring a = L"pair " + std::to_wstring(pair) + L" A";
    const std::wstring b = L"pair " + std::to_wstring(pair) + L" B";
    SetClipboardTextAsOther(a);
    SetClipboardTextAsOther(b);
    ASSERT_TRUE(PumpUntil(
        [&] { return RecordCount() > before && RecordContent(RecordText(RecordCount())) == b; }));
    Settle();
    const std::vector<std::wstring> got = ContentsAfter(before);
    const std::vector<std::wstring> both{a, b}, last{b};
    EXPECT_TRUE(got == both || got == last) << testing::PrintToString(got);
  }
}

// Another copy made once the reader has read a state and let the clipboard go takes nothing
// from the state read: both are recorded, and a state marked as not to be kept stays left out,
// whatever the later copy's marks.
TEST(Capture, ACopyMadeRightAfterAStateIsReadLeavesWhatWasRead) {
  struct Case {
    const char* name;
    const wchar_t* mark;  // beside the text read first
    std::vector<std::wstring> recorded;
  };
  const Case cases[] = {
      {"plain", nullptr, {L"read first", L"made while read", L"after both"}},
      {"marked", L"ExcludeClipboardContentFromMonitorProcessing",
       {L"made while read", L"after both"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindowFixture f("AutoCapture=1\r\n", HistoryBytes({"earlier"}));
    Settle();
    const int before = RecordCount();
    std::atomic<bool> armed{true};
    SetClipboardAfterHoldForTesting([&] {
      if (armed.exchange(false)) SetClipboardTextAsOther(L"made while read");
    });
    SetClipboardTextAsOther(L"read first", c.mark);
    ASSERT_TRUE(PumpUntil([&] {
      return RecordCount() > before &&
             RecordContent(RecordText(RecordCount())) == L"made while read";
    }));
    // Every notification of both copies handled: a further record would be there by now.
    SetAndWaitUntilRead(L"after both");
    ASSERT_TRUE(
        PumpUntil([&] { return RecordContent(RecordText(RecordCount())) == L"after both"; }));
    SetClipboardAfterHoldForTesting(nullptr);
    EXPECT_FALSE(armed);
    EXPECT_EQ(ContentsAfter(before), c.recorded);
  }
}

// The program's own copy back is left out by the clipboard state it left; another program's
// copy right after it is recorded, also where the sequence number moves by one, as on Windows.
TEST(Capture, AnotherProgramsCopyRightAfterTheProgramsOwnIsRecorded) {
  struct Case {
    const char* name;
    bool numberedByOne;  // the next state's number is the own one plus one
  };
  for (const Case c : {Case{"a real copy", false}, Case{"numbered one above", true}}) {
    SCOPED_TRACE(c.name);
    MainWindowFixture f("AutoCapture=1\r\n", HistoryBytes({"earlier"}));
    Settle();
    const int before = RecordCount();
    PlaceClipboardText(L"ours");
    const DWORD own = GetClipboardSequenceNumber();
    if (c.numberedByOne) {
      Settle();
      ClipboardState theirs;
      theirs.opened = true;
      theirs.sequence = own + 1;
      theirs.hasText = true;
      theirs.text = L"theirs right after";
      theirs.stamp = CurrentStamp();
      QueueClipboardStateForTesting(std::move(theirs));
    } else {
      SetClipboardTextAsOther(L"theirs right after");
    }
    ASSERT_TRUE(PumpUntil([&] { return RecordCount() > before; }));
    Settle();
    EXPECT_EQ(ContentsAfter(before), std::vector<std::wstring>{L"theirs right after"});
  }
}

// What a capture paints of the list (its rows, the selection moved to the new row, the scroll
// bar) and of the status bar is what painting them whole draws: the capture draws only a part
// of them, and a part it left out would show a stale row or text.
TEST(Capture, ACapturePaintsTheListAndTheStatusBarAsAWholeRepaintDoes) {
  std::vector<std::string> records;
  for (int i = 0; i < 200; ++i) records.push_back("record " + std::to_string(i));
  MainWindowFixture f("AutoCapture=1\r\n", HistoryBytes(records));
  Settle();
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const int before = RecordCount();
    SetClipboardTextAsOther(L"capture " + std::to_wstring(k));
    ASSERT_TRUE(PumpUntil([&] { return RecordCount() > before; }));
    Settle();
    UpdateWindow(MainDialog);
    const std::vector<std::uint32_t> list = WindowPixels(ListView, StatusBar);
    const std::vector<std::uint32_t> status = WindowPixels(StatusBar, ListView);
    for (HWND w : {ListView, StatusBar})
      RedrawWindow(w, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Settle();
    EXPECT_TRUE(list == WindowPixels(ListView, StatusBar)) << "the list";
    EXPECT_TRUE(status == WindowPixels(StatusBar, ListView)) << "the status bar";
  }
}

// Copies read but not yet captured when the window ends, by Exit or by the session's end, are
// appended and saved.
TEST(Capture, CopiesReadButNotYetCapturedAreSavedAtTheOrderlyEnd) {
  struct Case {
    const char* name;
    UINT message;
    WPARAM wParam;
  };
  for (const Case c :
       {Case{"the close box", WM_CLOSE, 0}, Case{"the session's end", WM_ENDSESSION, TRUE}}) {
    SCOPED_TRACE(c.name);
    MainWindowFixture f("AutoCapture=1\r\n", HistoryBytes({"earlier"}));
    Settle();
    SetAndWaitUntilRead(L"read before the end 1");
    SetAndWaitUntilRead(L"read before the end 2");
    // Sent, so the window ends before it has handled the reader's messages.
    SendMessageW(MainDialog, c.message, c.wParam, ENDSESSION_LOGOFF);
    const std::string bytes = ReadBytes(f.HistoryFile());
    const std::string tail = "read before the end 1";
    EXPECT_NE(bytes.find(tail), std::string::npos);
    ASSERT_GE(bytes.size(), 21u);
    EXPECT_EQ(bytes.substr(bytes.size() - 21), "read before the end 2");
    f.Close();
  }
}

}  // namespace
