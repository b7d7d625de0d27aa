// Each clipboard change by a program is one capture, however close two of them come.
#include <gtest/gtest.h>

#include "record_text.h"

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

}  // namespace
