#include "pick/pick_place.h"

#include <gtest/gtest.h>

namespace scrapkeep {
namespace {

// A screen of 1,024 by 768 with a taskbar of 30 pixels at the bottom.
const Area Work{0, 0, 1024, 738};

TEST(PickPlace, BelowTheCaretLineAndAlwaysWholeInsideTheWorkArea) {
  const struct {
    const char* what;
    Area caret;
    Area place;
  } cases[] = {
      {"below the line at the caret", {100, 200, 101, 216}, {100, 216, 520, 476}},
      {"the mouse pointer, no caret", {300, 300, 300, 300}, {300, 300, 720, 560}},
      {"at the right edge: moved left", {1000, 100, 1001, 116}, {604, 116, 1024, 376}},
      {"near the bottom: above the line", {200, 600, 201, 616}, {200, 340, 620, 600}},
      {"bottom-right corner: above and left", {1020, 720, 1021, 736}, {604, 460, 1024, 720}},
      {"caret below the work area (on the taskbar)", {50, 745, 51, 760}, {50, 478, 470, 738}},
      {"left of the screen", {-40, 10, -39, 26}, {0, 26, 420, 286}},
      {"above the screen", {500, -100, 501, -84}, {500, 0, 920, 260}},
  };
  for (const auto& c : cases) {
    const Area got = PickWindowPlace(c.caret, 420, 260, Work);
    EXPECT_EQ(got, c.place) << c.what;
    EXPECT_TRUE(got.left >= Work.left && got.top >= Work.top && got.right <= Work.right &&
                got.bottom <= Work.bottom)
        << c.what;
  }
}

TEST(PickPlace, ALowWorkAreaTakesTheSideWithMoreRoomAndCutsTheWindowToIt) {
  const Area low{0, 0, 800, 300};
  // 100 pixels below the line, 180 above it: above, shifted down to the top.
  EXPECT_EQ(PickWindowPlace({10, 180, 11, 200}, 420, 260, low), (Area{10, 0, 430, 260}));
  // Taller than the whole area: cut to it.
  EXPECT_EQ(PickWindowPlace({10, 100, 11, 116}, 420, 400, low), (Area{10, 0, 430, 300}));
}

}  // namespace
}  // namespace scrapkeep
