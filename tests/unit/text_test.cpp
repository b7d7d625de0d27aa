// The conversions in the code page set, and the checks of UTF-8 bytes.
#include <gtest/gtest.h>

#include <string>

#include "history/history_code_page.h"
#include "platform/text.h"
#include "platform/win.h"

using namespace scrapkeep;

namespace {

TEST(Text, ValidUtf8) {
  const std::string ascii(40, 'a');  // past the sixteen bytes a step of the ASCII run
  const struct {
    const char* name;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"empty", "", true},
      {"ascii", ascii, true},
      {"two bytes", "caf\xC3\xA9", true},
      {"three bytes", "\xE4\xB8\xAD", true},
      {"four bytes", "\xF0\x9F\x98\x80", true},
      {"last character", "\xF4\x8F\xBF\xBF", true},
      {"after a long run", ascii + "\xE2\x82\xAC" + ascii, true},
      {"cp1252", "caf\xE9", false},
      {"cp1252 after a long run", ascii + "\xE9" + ascii, false},
      {"cut at the end", ascii + "\xE4\xB8", false},
      {"lone continuation", "\x80", false},
      {"overlong two", "\xC0\xAF", false},
      {"overlong three", "\xE0\x80\xAF", false},
      {"overlong four", "\xF0\x80\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"no such lead", "\xF8\x88\x80\x80\x80", false},
      {"continuation missing", "\xE4\x41\xAD", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValidUtf8(c.bytes), c.valid);
  }
}

// Each unit is a whole character, or the maximal subpart of an ill-formed one that a decoder
// replaces by one U+FFFD.
TEST(Text, Utf8UnitsAreCharactersOrMaximalSubparts) {
  const struct {
    const char* name;
    std::string bytes;
    std::size_t length;
    bool valid;
  } cases[] = {
      {"ascii", "ab", 1, true},
      {"two bytes", "\xC3\xA9x", 2, true},
      {"four bytes", "\xF0\x9F\x98\x80", 4, true},
      {"cp1252 letter", "\xE9t", 1, false},
      {"cut three", "\xE2\x82x", 2, false},
      {"cut at the end", "\xF0\x9F\x98", 3, false},
      {"lone continuation", "\x80\x80", 1, false},
      {"overlong lead", "\xC0\xAF", 1, false},
      {"overlong second byte", "\xE0\x80\xAF", 1, false},
      {"surrogate", "\xED\xA0\x80", 1, false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 1, false},
      {"no such lead", "\xFF", 1, false},
      {"continuation missing", "\xE4\x41\xAD", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool valid = !c.valid;
    EXPECT_EQ(Utf8UnitLength(c.bytes, valid), c.length);
    EXPECT_EQ(valid, c.valid);
  }
}

TEST(Text, Utf8PrefixEndsOnACharacter) {
  const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";  // 1 + 2 + 3 + 4 bytes
  const struct {
    std::size_t most, length;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3},   {5, 3},
               {6, 6}, {7, 6}, {8, 6}, {9, 6}, {10, 10}, {11, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.most);
    EXPECT_EQ(Utf8PrefixLength(text, c.most), c.length);
  }
}

// With UTF-8 set every character survives; with 0, or a code page the system does not know,
// the system's ANSI code page stands, as before.
TEST(Text, ConversionsFollowTheCodePageSet) {
  const std::wstring text = L"caf\u00e9 \u0416 \u4e2d \U0001F600";
  const struct {
    unsigned set, inUse;
    std::string bytes;
  } cases[] = {
      {65001, 65001, "caf\xC3\xA9 \xD0\x96 \xE4\xB8\xAD \xF0\x9F\x98\x80"},
      {0, 0, "caf\xE9 ? ? ??"},
      {12345, 0, "caf\xE9 ? ? ??"},
  };
  ASSERT_EQ(GetACP(), 1252u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    SetTextCodePage(c.set);
    EXPECT_EQ(TextCodePage(), c.inUse);
    EXPECT_EQ(AnsiFromWide(text), c.bytes);
    EXPECT_EQ(WideFromAnsi(c.bytes), c.inUse ? text : L"caf\u00e9 ? ? ??");
  }
  SetTextCodePage(1253);  // Greek: a code page of one byte a character, with the usual flags
  EXPECT_EQ(WideFromAnsi("\xE1\xE2"), L"\u03b1\u03b2");
  SetTextCodePage(0);
}

// A text the code page cannot hold is told, with the characters lost named once each, in the
// order met; UTF-8 loses none.
TEST(Text, CharactersTheCodePageCannotHold) {
  SetTextCodePage(0);
  const struct {
    const wchar_t* text;
    bool lost;
    const wchar_t* named;  // up to three
  } cases[] = {
      {L"plain", false, L""},
      {L"caf\u00e9 \u20ac", false, L""},
      {L"\u041f\u0440\u041f\u0440 \u0440", true, L"\u041f\u0440"},
      {L"a \U0001F600 b \U0001F600 \U0001F680 \u4e2d \u0416", true, L"\U0001F600\U0001F680\u4e2d"},
      {L"\u00e9\u0416\u00e8\u0417", true, L"\u0416\u0417"},
  };
  for (const auto& c : cases) {
    bool lost = true;
    const std::string bytes = AnsiFromWideNoting(c.text, lost);
    EXPECT_EQ(lost, c.lost) << bytes;
    EXPECT_EQ(bytes, AnsiFromWide(c.text));
    EXPECT_EQ(CharactersWithoutAnsiForm(c.text, 3), c.named) << bytes;
  }
  SetTextCodePage(Utf8CodePage);
  bool lost = true;
  EXPECT_EQ(AnsiFromWideNoting(L"\u041f \U0001F600", lost), "\xD0\x9F \xF0\x9F\x98\x80");
  EXPECT_FALSE(lost);
  EXPECT_EQ(CharactersWithoutAnsiForm(L"\u041f", 3), L"");
  SetTextCodePage(0);
}

// A history of many megabytes is checked in pieces: a fault anywhere, at a piece's cut too, is
// found, and a character across a cut is whole. Its 20 MB are cut in three pieces, or in two on
// a machine of two cores: each case stands at both places.
TEST(Text, ALargeHistoryIsCheckedWhole) {
  const std::size_t size = 20u << 20;
  const struct {
    const char* name;
    std::ptrdiff_t fromCut;  // where the bytes go, from each cut
    std::string bytes;
    bool needs;
  } cases[] = {
      {"ascii", 0, "", false},
      {"at a cut", 0, "\xE9", true},
      {"one before a cut", -1, "\xE9", true},
      {"a character across a cut", -2, "\xF0\x9F\x98\x80", false},
      {"a character just before a cut", -3, "\xE4\xB8\xAD", false},
      {"cut short across a cut", -1, "\xE4\xB8", true},
      {"four continuations at a cut", 0, "\x80\x80\x80\x80", true},
  };
  SetTextCodePage(65001);
  for (const auto& c : cases) {
    for (std::size_t cut : {size / 3, size / 3 * 2, size / 2}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(cut));
      std::string bytes(size, 'a');
      bytes.replace(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(cut) + c.fromCut),
                    c.bytes.size(), c.bytes);
      EXPECT_EQ(HistoryNeedsUtf8(bytes), c.needs);
    }
  }
  std::string ends(size, 'a');
  ends.back() = '\xE9';
  EXPECT_TRUE(HistoryNeedsUtf8(ends));
  SetTextCodePage(0);
  EXPECT_FALSE(HistoryNeedsUtf8("\xE9")) << "only a history kept in UTF-8 is converted";
}

}  // namespace
