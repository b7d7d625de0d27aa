// The record menu runs a message loop: a copy by another program is captured while it is open,
// and the capture rebuilds the list and selects the new record. The chosen command must still
// act on the record that was selected when the menu opened, and beep when that one has gone.
#include <gtest/gtest.h>

#include "record_text.h"

#include "beep_counter.h"
#include "commands/command_ids.h"
#include "history/history_store.h"
#include "mainwindow/main_window.h"
#include "popup_watch.h"
#include "record_helpers.h"
#include "settings/settings_file.h"
#include "test_support.h"
#include "view/history_list.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

const std::vector<std::string> Five = {"one", "two", "three", "four", "five"};

// Drives the record menu from a thread timer, which the menu's own loop dispatches: once the
// menu shows, another program copies a text (and, when asked, the history file vanishes first,
// so that the capture starts the history afresh); once the capture is in the list, the keys
// choose the entry that lies `downs` entries down.
class MenuDriver {
 public:
  MenuDriver(int downs, std::wstring copy, std::wstring vanishing)
      : downs_(downs), copy_(std::move(copy)), vanishing_(std::move(vanishing)) {
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 20, Tick);
  }
  ~MenuDriver() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  MenuDriver(const MenuDriver&) = delete;
  MenuDriver& operator=(const MenuDriver&) = delete;
  bool Chosen() const { return stage_ == 2; }
  // The menu was closed because the capture did not come in time.
  bool GaveUp() const { return stage_ == 3; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    MenuDriver* self = current_;
    HWND popup = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindVisiblePopup, reinterpret_cast<LPARAM>(&popup));
    if (!self || !popup) return;
    if (self->stage_ < 2 && GetTickCount() - self->start_ > PatientMs) {
      EndMenu();  // the menu's loop would otherwise keep the test for ever
      self->stage_ = 3;
      return;
    }
    if (self->stage_ == 0) {
      self->captured_ = RecordText(RecordCount());
      if (!self->vanishing_.empty()) DeleteFileW(self->vanishing_.c_str());
      SetClipboardTextAsOther(self->copy_);
      self->stage_ = 1;
    } else if (self->stage_ == 1 && RecordText(RecordCount()) != self->captured_) {
      for (int i = 0; i < self->downs_; ++i) PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
      PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
      self->stage_ = 2;
    }
  }
  static inline MenuDriver* current_ = nullptr;
  UINT_PTR timer_ = 0;
  DWORD start_ = GetTickCount();
  int downs_;
  std::wstring copy_;
  std::wstring vanishing_;
  std::wstring captured_;
  int stage_ = 0;
};

// Opens the record menu on the selected row as a right click does, and lets the driver run it.
void RunRecordMenu(MenuDriver& driver) {
  RECT list{};
  GetWindowRect(ListView, &list);
  PostMessageW(MainDialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(ListView),
               MAKELPARAM(list.left + 40, list.top + 40));
  ASSERT_TRUE(PumpUntil([&] { return driver.Chosen() || driver.GaveUp(); }));
  ASSERT_TRUE(driver.Chosen()) << "the menu ran and the capture came while it was open";
  Pump();
}

std::vector<std::wstring> RecordContents() {
  std::vector<std::wstring> out;
  for (int r = 1; r <= RecordCount(); ++r) out.push_back(RecordContent(RecordText(r)));
  return out;
}

// Entries of the record menu, counted down from its first: Copy, Save As, Delete, Wrap, Make
// Most Recent.
constexpr int CopyEntry = 1;
constexpr int DeleteEntry = 3;
constexpr int MakeMostRecentEntry = 5;

struct RaceCase {
  const char* name;
  int downs;
  int selectedRecord;
  std::vector<std::wstring> after;
};

class RecordMenuRace : public ::testing::TestWithParam<RaceCase> {};

TEST_P(RecordMenuRace, TheChosenCommandActsOnTheRecordSelectedWhenTheMenuOpened) {
  const RaceCase& c = GetParam();
  SetClipboardTextAsOther(L"before the menu");  // the start captures what the clipboard holds
  MainWindowFixture f("AutoCapture=1\r\nShowCheckBoxes=0\r\nAsk=0\r\n", HistoryBytes(Five));
  Pump();
  ASSERT_EQ(RecordContent(RecordText(RecordCount())), L"before the menu");
  ClearRowSelection(SelectedRow());
  SelectRow(RowOfRecord(c.selectedRecord));
  MenuDriver driver(c.downs, L"captured meanwhile", L"");
  RunRecordMenu(driver);
  EXPECT_EQ(RecordContents(), c.after);
  if (c.downs == CopyEntry) {
    EXPECT_EQ(ClipboardText(), L"two");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordMenuRace,
                         ::testing::Values(RaceCase{"Delete",
                                                    DeleteEntry,
                                                    1,
                                                    {L"two", L"three", L"four", L"five",
                                                     L"before the menu", L"captured meanwhile"}},
                                           RaceCase{
                                               "MakeMostRecent",
                                               MakeMostRecentEntry,
                                               2,
                                               {L"one", L"three", L"four", L"five",
                                                L"before the menu", L"captured meanwhile", L"two"}},
                                           RaceCase{"Copy",
                                                    CopyEntry,
                                                    2,
                                                    {L"one", L"two", L"three", L"four", L"five",
                                                     L"before the menu", L"captured meanwhile"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordMenuRace, AChosenRecordThatHasGoneIsABeepAndNothingChanges) {
  MainWindowFixture f("AutoCapture=1\r\nShowCheckBoxes=0\r\nAsk=0\r\n", HistoryBytes(Five));
  Pump();
  BeepCounter beeps;
  ASSERT_TRUE(beeps.Installed());
  for (int downs : {DeleteEntry, MakeMostRecentEntry, CopyEntry}) {
    SCOPED_TRACE(downs);
    // The last round's capture may still be saving: the file is written anew once that save is
    // done, so that the two writes do not meet.
    WaitForHistoryWrites();
    WriteBytes(f.HistoryFile(), HistoryBytes(Five));
    SendMessageW(MainDialog, WM_COMMAND, ID_Reload, 0);
    ClearRowSelection(SelectedRow());
    SelectRow(RowOfRecord(2));
    const int before = beeps.Count();
    // The history file vanishes: the capture starts the history afresh, and record 2 is gone.
    MenuDriver driver(downs, L"alone now " + std::to_wstring(downs), f.HistoryFile());
    RunRecordMenu(driver);
    EXPECT_EQ(RecordContents(), std::vector<std::wstring>{L"alone now " + std::to_wstring(downs)});
    EXPECT_EQ(beeps.Count(), before + 1);
  }
}

}  // namespace
