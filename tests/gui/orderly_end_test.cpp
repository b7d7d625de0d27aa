// The end of the run when the session ends or the trace console is closed: the settings and the
// last capture reach the disk before the platform ends the process.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/trace.h"
#include "commands/command_ids.h"
#include "history/history_store.h"
#include "mainwindow/main_window.h"
#include "test_support.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

// Captures a copy by another program while the window watches the clipboard; the save is the
// writer thread's.
void CaptureAsOther(const std::wstring& text) {
  const int before = RecordCount();
  SetClipboardTextAsOther(text);
  ASSERT_TRUE(PumpUntil([&] { return RecordCount() == before + 1; }));
}

// What an orderly end leaves: the changed option and the history as it was in memory written,
// no temporary file beside the history, and no window.
void ExpectEndedInOrder(const std::string& ini, const std::string& history,
                        const std::string& bytes, bool tempLeft) {
  EXPECT_NE(ini.find("\r\nTextWrap= 1\r\n"), std::string::npos) << ini;
  EXPECT_EQ(history, bytes);
  EXPECT_FALSE(tempLeft);
  EXPECT_FALSE(IsWindow(MainDialog));
}

struct SessionCase {
  const char* name;
  WPARAM ending;
  bool ends;
};

class SessionEnd : public ::testing::TestWithParam<SessionCase> {};

// The system ends the process soon after WM_ENDSESSION returns, without WM_DESTROY: whatever
// the end of the run writes must be on disk when the message returns.
TEST_P(SessionEnd, WritesTheSettingsAndTheLastCaptureBeforeAnswering) {
  const SessionCase& c = GetParam();
  MainWindowFixture f("AutoCapture=1\r\n", HistoryBytes({"old"}));
  const std::string iniBefore = ReadBytes(f.IniFile());
  f.Command(ID_TextWrap);  // an option changed during the run
  CaptureAsOther(L"the last copy");
  const std::string bytes(History.Bytes());
  EXPECT_EQ(SendMessageW(MainDialog, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  SendMessageW(MainDialog, WM_ENDSESSION, c.ending, ENDSESSION_LOGOFF);
  // What is on disk now is what the process leaves.
  const std::string ini = ReadBytes(f.IniFile());
  const std::string history = ReadBytes(f.HistoryFile());
  const bool tempLeft = Exists(f.HistoryFile() + L".new");
  if (c.ends) {
    ExpectEndedInOrder(ini, history, bytes, tempLeft);
  } else {
    EXPECT_EQ(ini, iniBefore) << "a session end called off ends nothing";
    EXPECT_TRUE(IsWindow(MainDialog));
  }
}

INSTANTIATE_TEST_SUITE_P(Session, SessionEnd,
                         ::testing::Values(SessionCase{"Ending", TRUE, true},
                                           SessionCase{"CalledOff", FALSE, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ConsoleCase {
  const char* name;
  DWORD event;
  bool ends;
};

class ConsoleEvent : public ::testing::TestWithParam<ConsoleCase> {};

// The platform runs the handler on a thread of its own and ends the process when it returns.
TEST_P(ConsoleEvent, ClosingTheConsoleEndsTheRunInOrderBeforeTheHandlerReturns) {
  const ConsoleCase& c = GetParam();
  MainWindowFixture f("AutoCapture=1\r\n", HistoryBytes({"old"}));
  f.Command(ID_TextWrap);
  CaptureAsOther(L"copied before the close");
  const std::string bytes(History.Bytes());
  std::atomic<bool> returned{false};
  BOOL answer = FALSE;
  std::string ini, history;
  bool tempLeft = true;
  std::thread platform([&] {
    answer = ConsoleControl(c.event);
    ini = ReadBytes(f.IniFile());
    history = ReadBytes(f.HistoryFile());
    tempLeft = Exists(f.HistoryFile() + L".new");
    returned = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return returned.load(); }, 20000));
  platform.join();
  EXPECT_TRUE(answer) << "handled: the platform's default end does not run";
  if (c.ends) {
    ExpectEndedInOrder(ini, history, bytes, tempLeft);
  } else {
    EXPECT_TRUE(IsWindow(MainDialog)) << "Ctrl+C in the console ends nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleEvent,
                         ::testing::Values(ConsoleCase{"Close", CTRL_CLOSE_EVENT, true},
                                           ConsoleCase{"Logoff", CTRL_LOGOFF_EVENT, true},
                                           ConsoleCase{"CtrlC", CTRL_C_EVENT, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
