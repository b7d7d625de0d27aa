// The run-time error report under a lasting fault: captures go on inside the box's message loop.
#include <gtest/gtest.h>

#include "record_text.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "history/history_format.h"
#include "history/history_store.h"
#include "mainwindow/main_window.h"
#include "platform/text.h"
#include "test_support.h"
#include "view/history_list.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

BOOL CALLBACK CountBox(HWND w, LPARAM p) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  wchar_t cls[16] = {};
  GetClassNameW(w, cls, 16);
  if (pid == GetCurrentProcessId() && std::wcscmp(cls, L"#32770") == 0 && IsWindowVisible(w) &&
      GetDlgItem(w, 0xFFFF)) {
    auto* boxes = reinterpret_cast<std::vector<HWND>*>(p);
    boxes->push_back(w);
  }
  return TRUE;
}

std::vector<HWND> OpenBoxes() {
  std::vector<HWND> boxes;
  EnumWindows(CountBox, reinterpret_cast<LPARAM>(&boxes));
  return boxes;
}

TEST(ErrorReport, ALastingSaveFailureShowsOneBoxAndTheNextGoodSaveWritesEveryRecord) {
  constexpr int Changes = 3000;
  AllowTestTime(300);  // thousands of changes, each handled inside the report's loop
  MainWindowFixture f("AutoCapture=1\r\n", "", false);
  ExpectingBoxes expecting;
  // Every save fails from here on: the history file is read-only, to appends and replaces alike.
  WriteBytes(f.HistoryFile(), "");
  ASSERT_TRUE(SetFileAttributesW(f.HistoryFile().c_str(), FILE_ATTRIBUTE_READONLY));
  SetClipboardTextAsOther(L"first");  // captured when the window joins the clipboard's watchers
  std::atomic<int> mostBoxes{0};
  std::atomic<int> changesMade{0};
  std::atomic<bool> done{false};
  std::wstring firstBoxText;
  std::thread other([&] {
    // The first failing save opens the report; every later change arrives while it is open,
    // as fast as another program can make them.
    std::vector<HWND> boxes;
    WaitUntil([&] { return !(boxes = OpenBoxes()).empty(); });
    if (!boxes.empty()) {
      firstBoxText = WindowText(GetDlgItem(boxes[0], 0xFFFF));
      for (int i = 0; i < Changes && mostBoxes <= 1; ++i) {
        SetClipboardTextAsOther(L"change " + std::to_wstring(i));
        ++changesMade;
        Sleep(1);
        const int open = static_cast<int>(OpenBoxes().size());
        if (open > mostBoxes) mostBoxes = open;
      }
      // The last changes are handled inside the box too: the window's loop has taken them.
      WaitForPostedMessages(MainDialog);
      const int open = static_cast<int>(OpenBoxes().size());
      if (open > mostBoxes) mostBoxes = open;
    }
    SetFileAttributesW(f.HistoryFile().c_str(), FILE_ATTRIBUTE_NORMAL);
    // Answer OK to whatever is open, until nothing more can appear: no box is open once the
    // writer has nothing left and the window's loop has taken what it was told.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 2 * PatientMs) {
      const std::vector<HWND> open = OpenBoxes();
      for (HWND box : open) PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      if (!open.empty()) {
        WaitUntil([&open] {
          for (HWND box : open)
            if (IsWindow(box) && IsWindowVisible(box)) return false;
          return true;
        });
        continue;
      }
      WaitForHistoryWrites();
      if (WaitForPostedMessages(MainDialog) && OpenBoxes().empty()) break;
    }
    done = true;
  });
  f.Start();
  PumpUntil([&] { return done.load(); }, 600000);
  other.join();
  EXPECT_EQ(mostBoxes, 1) << "one report at a time";
  EXPECT_NE(firstBoxText.find(L"SAVEHIST"), std::wstring::npos);
  EXPECT_EQ(changesMade, Changes);
  SetClipboardTextAsOther(L"after the fault");
  ASSERT_TRUE(
      PumpUntil([&] { return RecordContent(RecordText(RecordCount())) == L"after the fault"; }));
  WaitForHistoryWrites();
  EXPECT_EQ(ReadBytes(f.HistoryFile()), std::string(History.Bytes()))
      << "the first good save writes every record held in memory";
  ASSERT_GE(RecordCount(), 3);
  EXPECT_EQ(RecordContent(RecordText(1)), L"first");
  EXPECT_EQ(RecordContent(RecordText(RecordCount() - 1)),
            L"change " + std::to_wstring(Changes - 1));
  int last = -1;
  for (int r = 2; r < RecordCount(); ++r) {
    const std::wstring content = RecordContent(RecordText(r));
    ASSERT_EQ(content.rfind(L"change ", 0), 0u) << r;
    const int n = std::stoi(content.substr(7));
    EXPECT_GE(n, last) << "in the order they came";
    last = n;
  }
}

}  // namespace
