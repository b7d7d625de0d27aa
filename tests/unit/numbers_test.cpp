/*
 * Fixes the text form of numbers in both directions: what NumberText writes for a value, and what
 * the signed and unsigned readers make of whole, fractional, broken and oversized text.
 */
#include "settings/numbers.h"

#include <gtest/gtest.h>

namespace scrapkeep {
namespace {

TEST(Numbers, TextHasALeadingBlankUnlessNegative) {
  EXPECT_EQ(NumberText(0), L" 0");
  EXPECT_EQ(NumberText(10), L" 10");
  EXPECT_EQ(NumberText(-4), L"-4");
  EXPECT_EQ(NumberText(4294967295LL), L" 4294967295");
}

// Halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4; digits beyond the 32-bit range
// stop at its nearest end instead of wrapping.
TEST(Numbers, ReaderTable) {
  struct {
    const wchar_t* text;
    std::int32_t value;
  } cases[] = {
      {L"", 0},
      {L"abc", 0},
      {L"12.7", 13},
      {L"2.5", 2},
      {L"3.5", 4},
      {L"-2.5", -2},
      {L"7.5", 8},
      {L"6.5", 6},
      {L"12abc", 12},
      {L" \t\r\n 42", 42},
      {L"-17", -17},
      {L"+8", 8},
      {L".5", 0},
      {L".51", 1},
      {L"1e3", 1},
      {L" - 5", 0},
      {L"5 6", 5},
      {L"0010", 10},
      {L"99999999999999999999", 2147483647},
      {L"-99999999999999999999", -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadInteger(c.text), c.value) << "\"" << c.text << "\"";
}

TEST(Numbers, UnsignedReaderWrapsNegativeValues) {
  EXPECT_EQ(ReadUnsigned(L"-1"), 4294967295u);
  EXPECT_EQ(ReadUnsigned(L"4294967295"), 4294967295u);
  EXPECT_EQ(ReadUnsigned(L"2"), 2u);
  EXPECT_EQ(ReadUnsigned(L"x"), 0u);
}

}  // namespace
}  // namespace scrapkeep
