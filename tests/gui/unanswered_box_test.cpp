// A box that no test answers is closed after a few seconds and fails the test that left it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>

#include "test_support.h"

using namespace testsupport;

namespace {

constexpr DWORD UnansweredAfterMs = 5000;

// Google Test calls SetUp before the first test and TearDown after the last, so one watch spans
// them all.
class WatchForUnansweredBoxes : public ::testing::Environment {
 public:
  void SetUp() override { watch_ = std::make_unique<UnansweredBoxWatch>(UnansweredAfterMs); }
  void TearDown() override { watch_.reset(); }

 private:
  std::unique_ptr<UnansweredBoxWatch> watch_;
};

// Registered during static initialization, before main can start the tests. Google Test owns the
// environment and deletes it.
[[maybe_unused]] ::testing::Environment* const Watch =
    ::testing::AddGlobalTestEnvironment(new WatchForUnansweredBoxes);

TEST(UnansweredBox, IsClosedAndTheTestFailsWithItsCaptionAndText) {
  int answer = 0;
  // MessageBoxW blocks this thread until the box closes; this macro also catches a failure
  // reported from another thread.
  EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
      answer = MessageBoxW(nullptr, L"Nobody answers this", L"Lonely box", MB_YESNO),
      "\"Lonely box\": \"Nobody answers this\"");
  EXPECT_EQ(answer, IDNO) << "closed by its safe answer";
}

TEST(UnansweredBox, AnOkCancelBoxIsClosedByOk) {
  int answer = 0;
  // With a null caption the system supplies the title, so only the text is matched.
  EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
      answer = MessageBoxW(nullptr, L"Press OK to continue", nullptr, MB_OKCANCEL),
      "Press OK to continue");
  EXPECT_EQ(answer, IDOK) << "Cancel would end the program's process";
}

}  // namespace
