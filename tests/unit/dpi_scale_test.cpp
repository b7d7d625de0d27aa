// Pixel figures at 96 DPI scaled to other DPIs and back.
#include <gtest/gtest.h>

#include "app/dpi_scale.h"

using namespace scrapkeep;

TEST(DpiScale, ScalesToTheNearestPixel) {
  const struct {
    int px96;
    unsigned dpi;
    int scaled;
  } cases[] = {
      {620, 96, 620}, {620, 144, 930}, {250, 120, 313}, {52, 144, 78}, {75, 120, 94},
      {1, 144, 2},    {-50, 144, -75}, {-1, 144, -2},   {0, 192, 0},   {24, 192, 48},
      {14, 144, 21},  {170, 72, 128},  {620, 0, 620},   {-7, 96, -7},  {9999, 144, 14999},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Scale(c.px96, c.dpi), c.scaled) << c.px96 << " at " << c.dpi;
    if (c.dpi == 96 || c.dpi == 0) {
      EXPECT_EQ(Unscale(c.px96, c.dpi), c.px96);
    }
  }
}

// A size written to the settings at any DPI of 96 or more comes back as it was read.
TEST(DpiScale, UnscaleUndoesScaleFrom96DpiUp) {
  for (unsigned dpi : {96u, 120u, 144u, 168u, 192u, 288u})
    for (int v = -2000; v <= 4000; ++v) ASSERT_EQ(Unscale(Scale(v, dpi), dpi), v) << dpi;
}
