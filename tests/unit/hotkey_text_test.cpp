/*
 * Checks that hotkey text parses into a chord of modifier bits and a key code, and that the chord
 * formats back into one fixed spelling. Refused text must leave the caller's chord as it was.
 */
#include "settings/hotkey_text.h"

#include <gtest/gtest.h>

namespace scrapkeep {
namespace {

constexpr unsigned Ctrl = HotkeyCtrl, Alt = HotkeyAlt, Shift = HotkeyShift, Win = HotkeyWin;

TEST(HotkeyText, ModifiersInAnyOrderAndCaseAndOneKey) {
  const struct {
    const wchar_t* text;
    // Keys are Windows virtual-key codes: F1 is 0x70, so F12 is 0x70 + 11 = 0x7B.
    HotkeyChord chord;
    // Differs from the text where spellings share a chord: Plus and Equals are both 0xBB, and
    // Win+Shift comes back as Shift+Win.
    const wchar_t* name;
  } cases[] = {
      {L"Ctrl+Shift+V", {Ctrl | Shift, 'V'}, L"Ctrl+Shift+V"},
      {L"shift+CTRL+v", {Ctrl | Shift, 'V'}, L"Ctrl+Shift+V"},
      {L" Control + Alt + 7 ", {Ctrl | Alt, '7'}, L"Ctrl+Alt+7"},
      {L"Ctrl+Grave", {Ctrl, 0xC0}, L"Ctrl+Grave"},
      {L"Ctrl+`", {Ctrl, 0xC0}, L"Ctrl+Grave"},
      {L"Ctrl+F12", {Ctrl, 0x7B}, L"Ctrl+F12"},
      {L"Win+Shift+F24", {Win | Shift, 0x87}, L"Shift+Win+F24"},
      {L"F9", {0, 0x78}, L"F9"},
      {L"Ctrl+Space", {Ctrl, 0x20}, L"Ctrl+Space"},
      {L"alt+pageup", {Alt, 0x21}, L"Alt+PageUp"},
      {L"Ctrl+PgDn", {Ctrl, 0x22}, L"Ctrl+PageDown"},
      {L"Ctrl+Insert", {Ctrl, 0x2D}, L"Ctrl+Insert"},
      {L"Ctrl+Home", {Ctrl, 0x24}, L"Ctrl+Home"},
      {L"Ctrl+Plus", {Ctrl, 0xBB}, L"Ctrl+Equals"},
      {L"Ctrl+Num5", {Ctrl, 0x65}, L"Ctrl+Num5"},
  };
  for (const auto& c : cases) {
    HotkeyChord chord;
    ASSERT_TRUE(ParseHotkey(c.text, chord)) << c.text;
    EXPECT_EQ(chord, c.chord) << c.text;
    EXPECT_EQ(HotkeyName(chord), c.name) << c.text;
  }
}

TEST(HotkeyText, TextsThatNameNoKeyAreRefusedAndLeaveTheChord) {
  // V and Space are refused for want of a modifier, though F9 alone parses.
  const wchar_t* refused[] = {
      L"",         L"Ctrl",          L"Ctrl+",       L"+V",        L"Ctrl++V",
      L"Ctrl+Shfit+V", L"Ctrl+Ctrl+V", L"Ctrl+VV",   L"Ctrl+F0",   L"Ctrl+F25",
      L"Ctrl+F012", L"V",            L"Shift",       L"Ctrl+Alt",  L"Ctrl+V+Shift",
      L"Ctrl+\u00e9", L"Ctrl Shift V", L"Space",     L"Ctrl+Hyper",
  };
  for (const wchar_t* text : refused) {
    // No refused text spells Alt+Q, so a partial write would show.
    HotkeyChord chord{Alt, 'Q'};
    EXPECT_FALSE(ParseHotkey(text, chord)) << text;
    // The parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(chord, (HotkeyChord{Alt, 'Q'})) << text;
  }
}

}  // namespace
}  // namespace scrapkeep
