// A check of a history's index against the one a fresh load of its bytes makes.
#pragma once

#include <gtest/gtest.h>

#include "history/history_buffer.h"

namespace scrapkeep {

// The elements, their line counts and the shapes the load notes are those a fresh load of the
// same bytes finds.
inline void ExpectIndexOfAFreshLoad(const HistoryBuffer& h) {
  const HistoryBuffer fresh = HistoryBuffer::FromFile(h.Bytes());
  ASSERT_EQ(h.ElementCount(), fresh.ElementCount());
  for (std::size_t i = 0; i < fresh.ElementCount(); ++i) {
    ASSERT_EQ(h.Element(i), fresh.Element(i)) << i;
    ASSERT_EQ(h.LineCount(i), fresh.LineCount(i)) << i;
  }
  EXPECT_EQ(h.MaxLineCount(), fresh.MaxLineCount());
  EXPECT_EQ(h.OddStamps(), fresh.OddStamps());
}

}  // namespace scrapkeep
