// Split scans one right after the other, as a search run again at once makes them. The test
// command runs these under ThreadSanitizer too (the native-tsan tree), which sees a helper still
// reading a scan's job once its caller has returned and the next scan has begun.
#include <gtest/gtest.h>

#include <cstddef>
#include <thread>
#include <vector>

#include "history/scan_parts.h"

using namespace scrapkeep;

namespace {

// Each scan's parts write plain counters of the scan's own, read by the caller once the scan
// has returned: every part ran once, and its write was done before the return.
TEST(ScanParts, BackToBackScansEachRunTheirOwnPartsOnce) {
  if (ScanPartsAvailable() < 2) GTEST_SKIP() << "one processor: no scan is split";
  for (int round = 0; round < 3000; ++round) {
    const std::size_t parts = 2 + static_cast<std::size_t>(round) % 15;
    std::vector<int> runs(parts, 0);
    RunScanParts(parts, [&](std::size_t k) { ++runs[k]; });
    for (std::size_t k = 0; k < parts; ++k) ASSERT_EQ(runs[k], 1) << round << " " << k;
  }
}

// Scans from several threads at once take turns; each sees only its own parts.
TEST(ScanParts, ScansFromSeveralThreadsEachRunTheirOwnParts) {
  std::vector<std::thread> callers;
  std::vector<int> wrong(4, 0);
  for (std::size_t t = 0; t < wrong.size(); ++t)
    callers.emplace_back([t, &wrong] {
      for (int round = 0; round < 300; ++round) {
        std::vector<std::size_t> seen(8, 0);
        RunScanParts(seen.size(), [&](std::size_t k) { seen[k] += k + 1; });
        for (std::size_t k = 0; k < seen.size(); ++k)
          if (seen[k] != k + 1) ++wrong[t];
      }
    });
  for (std::thread& caller : callers) caller.join();
  for (std::size_t t = 0; t < wrong.size(); ++t) EXPECT_EQ(wrong[t], 0) << t;
}

}  // namespace
