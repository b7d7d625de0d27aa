// A test that never ends is ended by the watchdog of the test support, with its name, soon after
// its own limit, instead of keeping the whole run until its time is up.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

using namespace testsupport;

namespace {

// Run only as the child of the test below: a box that the test says it expects and nobody
// answers keeps the thread in the box's loop for ever.
TEST(Watchdog, DISABLED_StuckInABoxNobodyAnswers) {
  ExpectingBoxes expecting;
  MessageBoxW(nullptr, L"Nobody answers this", L"Stuck", MB_OK);
}

// Runs this executable on one test with the given limit; returns its exit code and its output.
std::pair<DWORD, std::string> RunChild(const std::wstring& filter, const wchar_t* limit) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) return {~0u, "no pipe"};
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring command =
      L"\"" + std::wstring(exe) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" + filter;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = write;
  si.hStdError = write;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  SetEnvironmentVariableW(L"SCRAPKEEP_TEST_LIMIT", limit);
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &si, &pi);
  SetEnvironmentVariableW(L"SCRAPKEEP_TEST_LIMIT", nullptr);
  CloseHandle(write);
  if (!started) {
    CloseHandle(read);
    return {~0u, "not started"};
  }
  // Its output is a few lines, which the pipe holds. A child the watchdog missed is ended here.
  if (WaitForSingleObject(pi.hProcess, PatientMs) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 99);
    WaitForSingleObject(pi.hProcess, PatientMs);
  }
  std::string out;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(read, buf, sizeof(buf), &got, nullptr) && got > 0) out.append(buf, got);
  CloseHandle(read);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return {code, out};
}

TEST(Watchdog, EndsATestThatRunsPastItsLimitNamingItAndWhatIsOnScreen) {
  const auto [code, out] = RunChild(L"Watchdog.DISABLED_StuckInABoxNobodyAnswers", L"3");
  EXPECT_EQ(code, 124u) << out;
  EXPECT_NE(out.find("[ WATCHDOG ] Watchdog.DISABLED_StuckInABoxNobodyAnswers has run for "
                     "longer than its limit of 3 s"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("window \"Stuck\" of class #32770"), std::string::npos) << out;
}

}  // namespace
