#include "settings/hotkey_text.h"

#include <cwctype>
#include <vector>

namespace scrapkeep {

namespace {

struct KeyName {
  const wchar_t* name;
  unsigned key;
};

// Names of keys beyond letters, digits and F1-F24, with their virtual-key codes; the first name
// of a code is the one HotkeyName writes.
const KeyName KeyNames[] = {
    {L"Space", 0x20},       {L"Insert", 0x2D},      {L"Ins", 0x2D},
    {L"Delete", 0x2E},      {L"Del", 0x2E},         {L"Home", 0x24},
    {L"End", 0x23},         {L"PageUp", 0x21},      {L"PgUp", 0x21},
    {L"PageDown", 0x22},    {L"PgDn", 0x22},        {L"Up", 0x26},
    {L"Down", 0x28},        {L"Left", 0x25},        {L"Right", 0x27},
    {L"Tab", 0x09},         {L"Enter", 0x0D},       {L"Return", 0x0D},
    {L"Escape", 0x1B},      {L"Esc", 0x1B},         {L"Backspace", 0x08},
    {L"Pause", 0x13},       {L"PrintScreen", 0x2C}, {L"ScrollLock", 0x91},
    {L"Grave", 0xC0},       {L"Backquote", 0xC0},   {L"Tilde", 0xC0},
    {L"Minus", 0xBD},       {L"Equals", 0xBB},      {L"Plus", 0xBB},
    {L"Comma", 0xBC},       {L"Period", 0xBE},      {L"Dot", 0xBE},
    {L"Slash", 0xBF},       {L"Semicolon", 0xBA},   {L"Quote", 0xDE},
    {L"Apostrophe", 0xDE},  {L"LeftBracket", 0xDB}, {L"RightBracket", 0xDD},
    {L"Backslash", 0xDC},   {L"Multiply", 0x6A},    {L"Add", 0x6B},
    {L"Subtract", 0x6D},    {L"Decimal", 0x6E},     {L"Divide", 0x6F},
    {L"Num0", 0x60},        {L"Num1", 0x61},        {L"Num2", 0x62},
    {L"Num3", 0x63},        {L"Num4", 0x64},        {L"Num5", 0x65},
    {L"Num6", 0x66},        {L"Num7", 0x67},        {L"Num8", 0x68},
    {L"Num9", 0x69},
};

struct ModifierName {
  const wchar_t* name;
  unsigned bit;
};
const ModifierName ModifierNames[] = {
    {L"Ctrl", HotkeyCtrl}, {L"Control", HotkeyCtrl}, {L"Alt", HotkeyAlt},
    {L"Shift", HotkeyShift}, {L"Win", HotkeyWin},
};

constexpr unsigned F1 = 0x70;

bool SameLetters(std::wstring_view a, const wchar_t* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return i == a.size() && !b[i];
}

std::wstring_view Trimmed(std::wstring_view part) {
  while (!part.empty() && (part.front() == L' ' || part.front() == L'\t')) part.remove_prefix(1);
  while (!part.empty() && (part.back() == L' ' || part.back() == L'\t')) part.remove_suffix(1);
  return part;
}

// The virtual-key code of a key's name, or 0.
unsigned KeyOf(std::wstring_view name) {
  if (name.size() == 1) {
    const wchar_t c = static_cast<wchar_t>(std::towupper(name[0]));
    if ((c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) return c;
    if (c == L'`') return 0xC0;
    return 0;
  }
  if ((name[0] == L'F' || name[0] == L'f') && name.size() <= 3) {
    unsigned n = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (name[i] < L'0' || name[i] > L'9') return 0;
      n = n * 10 + static_cast<unsigned>(name[i] - L'0');
    }
    if (name[1] != L'0' && n >= 1 && n <= 24) return F1 + n - 1;
    return 0;
  }
  for (const KeyName& k : KeyNames)
    if (SameLetters(name, k.name)) return k.key;
  return 0;
}

}  // namespace

bool ParseHotkey(std::wstring_view text, HotkeyChord& chord) {
  std::vector<std::wstring_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == L'+') {
      parts.push_back(Trimmed(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  HotkeyChord read;
  for (std::size_t p = 0; p + 1 < parts.size(); ++p) {
    unsigned bit = 0;
    for (const ModifierName& m : ModifierNames)
      if (SameLetters(parts[p], m.name)) bit = m.bit;
    if (!bit || (read.modifiers & bit)) return false;
    read.modifiers |= bit;
  }
  if (parts.back().empty()) return false;
  read.key = KeyOf(parts.back());
  if (!read.key) return false;
  const bool functionKey = read.key >= F1 && read.key < F1 + 24;
  if (!read.modifiers && !functionKey) return false;
  chord = read;
  return true;
}

std::wstring HotkeyName(const HotkeyChord& chord) {
  std::wstring out;
  if (chord.modifiers & HotkeyCtrl) out += L"Ctrl+";
  if (chord.modifiers & HotkeyAlt) out += L"Alt+";
  if (chord.modifiers & HotkeyShift) out += L"Shift+";
  if (chord.modifiers & HotkeyWin) out += L"Win+";
  const unsigned k = chord.key;
  if ((k >= L'A' && k <= L'Z') || (k >= L'0' && k <= L'9')) return out + static_cast<wchar_t>(k);
  if (k >= F1 && k < F1 + 24) return out + L"F" + std::to_wstring(k - F1 + 1);
  for (const KeyName& n : KeyNames)
    if (n.key == k) return out + n.name;
  return out + L"?";
}

}  // namespace scrapkeep
