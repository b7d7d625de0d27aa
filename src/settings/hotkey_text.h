// The text of a global key, as the settings file gives it ("Ctrl+Shift+V"): modifiers and one
// key, read into the values that RegisterHotKey takes.
// Pure logic: no platform calls.
#pragma once

#include <string>
#include <string_view>

namespace scrapkeep {

// The modifier bits of RegisterHotKey (MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN).
inline constexpr unsigned HotkeyAlt = 0x1;
inline constexpr unsigned HotkeyCtrl = 0x2;
inline constexpr unsigned HotkeyShift = 0x4;
inline constexpr unsigned HotkeyWin = 0x8;

struct HotkeyChord {
  unsigned modifiers = 0;  // Hotkey... bits
  unsigned key = 0;        // a virtual-key code
  bool operator==(const HotkeyChord&) const = default;
};

// Reads "Mod+Mod+Key": the modifiers Ctrl (or Control), Alt, Shift and Win in any order and
// case, each at most once, then one key: a letter, a digit, F1 to F24, or a name such as Space,
// Insert, Home, PageUp or Grave. Blanks around the parts are allowed. A key other than F1 to
// F24 needs at least one modifier, so that typing it stays typing. False for any other text.
bool ParseHotkey(std::wstring_view text, HotkeyChord& chord);

// The chord in the program's own words: "Ctrl+Shift+V".
std::wstring HotkeyName(const HotkeyChord& chord);

}  // namespace scrapkeep
