#include "history/wrap.h"

#include <gtest/gtest.h>

namespace scrapkeep {
namespace {

struct WrapCase {
  std::wstring text;
  int width;
  std::wstring result;
};

class WrapTable : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTable, WrapsByTheAlgorithm) {
  const WrapCase& c = GetParam();
  EXPECT_EQ(WrapTextWide(c.text, c.width), c.result) << "width " << c.width;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, WrapTable,
    ::testing::Values(WrapCase{L"the quick brown fox jumps", 10,
                               L"the quick\r\nbrown fox\r\njumps"},
                      WrapCase{L"aaa bbbbbbbbbbbbbbbb ccc", 10, L"aaa\r\nbbbbbbbbbbbbbbbb ccc"},
                      WrapCase{L"ab cd ef", 2, L"ab\r\ncd ef"},
                      WrapCase{L"abcdefgh ij", 5, L"abcdefgh ij"},
                      WrapCase{L"aaa  bbb", 4, L"aaa \r\nbbb"},
                      WrapCase{L"  any text", 0, L"any text"}, WrapCase{L"abc   ", 3, L"abc\r\n"}),
    [](const auto& info) { return std::to_string(info.index); });

INSTANTIATE_TEST_SUITE_P(
    Edges, WrapTable,
    ::testing::Values(
        WrapCase{L"", 80, L""},                                       // empty text
        WrapCase{L"     ", 80, L""},                                  // blanks only
        WrapCase{L"    ", 2, L""},                                    // blanks only, narrow
        WrapCase{L"   short", 80, L"short"},                          // fits: leading blanks go
        WrapCase{L"longword rest of it", 4, L"longword rest of it"},  // first word too long
        WrapCase{L"a b c", 1, L"a\r\nb c"},  // width 1: later pieces start with their blank
        WrapCase{L"ab c", 1, L"ab c"},       // width 1, no break possible
        WrapCase{L"one two three", -1, L"one two three"},  // negative widths never break
        WrapCase{L"  one two", -7, L"one two"},
        WrapCase{L"a\tb c", 3, L"a\tb\r\nc"},   // tabs are ordinary characters
        WrapCase{L"x\r\ny z", 3, L"x\r\ny z"},  // CR LF inside are ordinary characters
        WrapCase{L"aa  ", 3, L"aa \r\n"}),
    [](const auto& info) {
      return std::to_string(info.index);
    });  // trailing blanks after the break: an empty line

TEST(Wrap, LaterLinesHoldAtMostWidthLessOne) {
  const std::wstring out = WrapTextWide(L"aaaa bbbb cccc dddd eeee", 9);
  EXPECT_EQ(out, L"aaaa bbbb\r\ncccc\r\ndddd\r\neeee");
}

TEST(Wrap, LongTextBreaksBeforeTheWidth) {
  std::wstring text;
  for (int i = 0; i < 200000; ++i) text += L"word ";
  const std::wstring out = WrapTextWide(text, 80);
  EXPECT_EQ(out.find(L"\r\n"), 79u);
}

}  // namespace
}  // namespace scrapkeep
