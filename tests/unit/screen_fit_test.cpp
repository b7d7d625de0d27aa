#include "app/screen_fit.h"

#include <gtest/gtest.h>

#include <utility>

namespace scrapkeep {
namespace {

// Right and bottom lie just outside the area: a box starting at x = 1024 does not meet it.
const Area Screen{0, 0, 1024, 738};

TEST(ScreenFit, BoxesMoveOnlyAsFarAsTheAreaNeeds) {
  const struct {
    const char* what;
    Area box, shifted;
  } cases[] = {
      {"inside stays", {100, 100, 400, 300}, {100, 100, 400, 300}},
      {"touching the edges stays", {0, 0, 1024, 738}, {0, 0, 1024, 738}},
      {"past the right edge", {704, 100, 1040, 200}, {688, 100, 1024, 200}},
      {"past the bottom", {10, 700, 110, 800}, {10, 638, 110, 738}},
      {"left of the screen", {-50, 10, 50, 60}, {0, 10, 100, 60}},
      {"far off at 3000", {3000, 400, 3636, 700}, {388, 400, 1024, 700}},
      {"above and left", {-900, -900, -800, -850}, {0, 0, 100, 50}},
      {"wider than the area keeps the left edge", {500, 0, 1600, 10}, {0, 0, 1100, 10}},
  };
  for (const auto& c : cases) EXPECT_EQ(ShiftInto(c.box, Screen), c.shifted) << c.what;
  // ShiftInto keeps a box's size, while FitInto also cuts it: 1100 by 880 becomes 1024 by 738.
  EXPECT_EQ(FitInto({500, 20, 1600, 900}, Screen), (Area{0, 0, 1024, 738}));
  EXPECT_EQ(FitInto({3000, 400, 3636, 700}, Screen), (Area{388, 400, 1024, 700}));
}

// A window that must move lands whole inside the area, its frame too.
TEST(ScreenFit, AWindowMovesOnlyWhereItsCaptionOrClientAreaLeavesTheArea) {
  // A window with a 4-pixel frame around a 19-pixel caption and its client area.
  const auto window = [](long left, long top, long width, long height) {
    return std::pair<Area, Area>{{left, top, left + width + 8, top + height + 27},
                                 {left + 4, top + 4, left + 4 + width, top + 23 + height}};
  };
  const Area small{0, 0, 800, 570};
  const struct {
    const char* what;
    std::pair<Area, Area> window;
    Area area, outer;
  } cases[] = {
      {"the default place, its right frame past the edge, stays",
       window(400, 400, 620, 250),
       Screen,
       {400, 400, 1028, 677}},
      {"a frame past every edge stays", window(-4, -4, 1024, 711), Screen, {-4, -4, 1028, 734}},
      {"the default place on a small screen moves left and up",
       window(400, 400, 620, 250),
       small,
       {172, 293, 800, 570}},
      {"the compact window past the corner",
       window(750, 560, 170, 70),
       small,
       {622, 473, 800, 570}},
      {"one client pixel past the right edge",
       window(401, 10, 620, 250),
       Screen,
       {396, 10, 1024, 287}},
      {"the caption above the top", window(100, -10, 620, 250), Screen, {100, 0, 728, 277}},
      {"left of the area", window(-300, 100, 620, 250), Screen, {0, 100, 628, 377}},
      {"far off at 3000", window(3000, 400, 620, 250), Screen, {396, 400, 1024, 677}},
      {"far off past the corner lands whole above the taskbar",
       window(2500, 1500, 620, 250),
       Screen,
       {396, 461, 1024, 738}},
      {"wider than the area is cut to it",
       window(100, 100, 2000, 250),
       Screen,
       {0, 100, 1024, 377}},
      {"taller than the small area is cut to it",
       window(10, 10, 620, 900),
       small,
       {10, 0, 638, 570}},
      {"an area not at the origin",
       window(0, 0, 620, 250),
       Area{1024, 30, 2048, 800},
       {1024, 30, 1652, 307}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KeepSeenPartInside(c.window.first, c.window.second, c.area), c.outer) << c.what;
}

TEST(ScreenFit, MeetingNeedsOnePixelInCommon) {
  EXPECT_TRUE(Meets({1000, 700, 1100, 800}, Screen));
  EXPECT_FALSE(Meets({1024, 0, 1100, 100}, Screen));
  EXPECT_FALSE(Meets({3000, 400, 3636, 700}, Screen));
  EXPECT_FALSE(Meets({-100, -100, 0, 0}, Screen));
}

// A box that holds at most the given number of lines of at most the given length.
auto Holds(std::size_t lines, std::size_t width) {
  return [=](std::wstring_view text) {
    // Counting starts at 1, so a final line end opens one more, empty line: "a\r\nb\r\n" needs 3.
    std::size_t n = 1, length = 0;
    for (wchar_t c : text) {
      if (c == L'\n') {
        ++n;
        length = 0;
      } else if (c != L'\r' && ++length > width) {
        return false;
      }
    }
    return n <= lines;
  };
}

TEST(ScreenFit, TextIsCutAtALineBoundaryWithWhatIsLeftOut) {
  const struct {
    const char* what;
    std::wstring text;
    std::size_t lines, width;
    std::wstring shown;
  } cases[] = {
      {"fits as it is", L"a\r\nb\r\nc", 3, 80, L"a\r\nb\r\nc"},
      {"a final line end fits", L"a\r\nb\r\n", 3, 80, L"a\r\nb\r\n"},
      {"two lines left out", L"one\r\ntwo\r\nthree\r\nfour", 3, 80,
       L"one\r\ntwo\r\n(2 more lines and 9 characters not shown)"},
      {"bare line feeds", L"one\ntwo\nthree", 2, 80,
       L"one\r\n(2 more lines and 8 characters not shown)"},
      {"one line left out", L"a\r\nb\r\nc\r\nd", 4, 3, L"a\r\nb\r\nc\r\nd"},
      {"a line too wide ends the shown part", L"ok\r\n" + std::wstring(50, L'x') + L"\r\nz", 5, 45,
       L"ok\r\n(2 more lines and 51 characters not shown)"},
      {"one long line shows its beginning", std::wstring(100, L'y'), 3, 45,
       std::wstring(45, L'y') + L"\r\n(1 more line and 55 characters not shown)"},
  };
  // The notice takes up a line of its own, so three lines leave two for text; its character count
  // omits line ends: "three" and "four" make 9.
  for (const auto& c : cases)
    EXPECT_EQ(TextThatFits(c.text, 40, Holds(c.lines, c.width)), c.shown) << c.what;
}

TEST(ScreenFit, AHugeTextIsNeverMeasuredWhole) {
  std::wstring text;
  for (int i = 0; i < 100000; ++i) text += L"line of a large record\r\n";
  std::size_t longest = 0;
  const auto fits = [&](std::wstring_view t) {
    longest = std::max(longest, t.size());
    return Holds(30, 200)(t);
  };
  const std::wstring shown = TextThatFits(text, 50, fits);
  EXPECT_LT(longest, 50u * 30);
  // 29 lines stay, so 100000 - 29 = 99971 are left out, at 22 characters each without line ends.
  EXPECT_EQ(shown.substr(shown.rfind(L'\n') + 1),
            L"(99971 more lines and 2199362 characters not shown)");
  EXPECT_EQ(std::count(shown.begin(), shown.end(), L'\n'), 29);
}

}  // namespace
}  // namespace scrapkeep
