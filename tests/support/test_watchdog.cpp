// A limit of its own for every test of the executable: a watchdog thread ends the process with
// a failure, naming the test and the windows it left on screen, once a test has run past its
// limit. A test stuck in a loop that never returns (a menu or box nobody closes, a wait inside
// the program) then fails in a minute or two instead of using up the time of the whole run.
//
// Built into every executable that links the test support (an interface source of the library),
// so that its listener is registered before the tests run.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "test_support.h"

namespace testsupport {

namespace {

// A test normally takes seconds, a few under load half a minute; one waiting out a deadline of
// PatientMs takes half a minute more.
constexpr DWORD DefaultLimitSeconds = 90;
constexpr int TimedOutExitCode = 124;

// SCRAPKEEP_TEST_LIMIT sets the limit in seconds for every test; 0 turns the watchdog off (for
// a debugger, say).
DWORD DefaultLimit() {
  const char* text = std::getenv("SCRAPKEEP_TEST_LIMIT");
  if (!text || !*text) return DefaultLimitSeconds;
  return static_cast<DWORD>(std::strtoul(text, nullptr, 10));
}

std::string Narrow(const wchar_t* w) {
  std::string out;
  for (; *w; ++w) out.push_back(*w < 128 ? static_cast<char>(*w) : '?');
  return out;
}

BOOL CALLBACK PrintOwnWindow(HWND w, LPARAM) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != GetCurrentProcessId() || !IsWindowVisible(w)) return TRUE;
  wchar_t cls[64] = {};
  wchar_t title[256] = {};
  GetClassNameW(w, cls, 64);
  // Not WM_GETTEXT: the window's thread is the one that is stuck.
  InternalGetWindowText(w, title, 256);
  std::fprintf(stderr, "[ WATCHDOG ]   window \"%s\" of class %s\n", Narrow(title).c_str(),
               Narrow(cls).c_str());
  return TRUE;
}

class Watchdog : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& info) override {
    std::lock_guard<std::mutex> lock(mutex_);
    limit_ = DefaultLimit();
    if (limit_ == 0) return;
    name_ = std::string(info.test_suite_name()) + "." + info.name();
    start_ = std::chrono::steady_clock::now();
    running_ = true;
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    changed_.notify_all();
  }

  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    changed_.notify_all();
  }

  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

  void Allow(DWORD seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_ && seconds > limit_) limit_ = seconds;
    changed_.notify_all();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      if (!running_) {
        changed_.wait(lock);
        continue;
      }
      const auto deadline = start_ + std::chrono::seconds(limit_);
      if (changed_.wait_until(lock, deadline) != std::cv_status::timeout) continue;
      if (!running_ || std::chrono::steady_clock::now() < start_ + std::chrono::seconds(limit_))
        continue;
      std::fprintf(stderr,
                   "\n[ WATCHDOG ] %s has run for longer than its limit of %lu s; the tests end "
                   "here with a failure.\n",
                   name_.c_str(), static_cast<unsigned long>(limit_));
      EnumWindows(PrintOwnWindow, 0);
      std::fflush(stderr);
      std::fflush(stdout);
      TerminateProcess(GetCurrentProcess(), TimedOutExitCode);
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::string name_;
  std::chrono::steady_clock::time_point start_;
  DWORD limit_ = DefaultLimitSeconds;
  bool running_ = false;
  bool stop_ = false;
  std::thread thread_;
};

// Owned by Google Test's list of listeners once appended.
Watchdog* const TheWatchdog = [] {
  auto* watchdog = new Watchdog;
  ::testing::UnitTest::GetInstance()->listeners().Append(watchdog);
  return watchdog;
}();

}  // namespace

void AllowTestTime(DWORD seconds) {
  TheWatchdog->Allow(seconds);
}

}  // namespace testsupport
