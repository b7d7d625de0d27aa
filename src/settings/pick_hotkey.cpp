#include "settings/pick_hotkey.h"

#include <string>

#include "platform/error_report.h"
#include "settings/settings_model.h"

namespace scrapkeep {

namespace {

HotkeyChord Chord;
HWND RegisteredFor = nullptr;

void SayOnce(const std::wstring& text) {
  MessageBoxW(nullptr, text.c_str(), L"Scrapkeep", MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
}

const wchar_t Example[] = L"for example PickHotkey=Ctrl+Shift+V or PickHotkey=Ctrl+F12";

}  // namespace

void RegisterPickHotkey(HWND window) {
  const std::wstring value = Settings.PickHotkey;
  if (value.empty() || RegisteredFor) return;
  HotkeyChord chord;
  if (!ParseHotkey(value, chord)) {
    SayOnce(L"The setting PickHotkey in scrapkeep.ini has the value \"" + value +
            L"\", which names no key.\r\n\r\nWrite the modifiers (Ctrl, Alt, Shift, Win) and one "
            L"key joined by +, " +
            Example + L".\r\n\r\nScrapkeep goes on without the key.");
    return;
  }
  if (!RegisterHotKey(window, PickHotkeyId, chord.modifiers | MOD_NOREPEAT, chord.key)) {
    const DWORD error = GetLastError();
    const std::wstring why = error == ERROR_HOTKEY_ALREADY_REGISTERED
                                 ? L"is held by another program."
                                 : L"could not be registered: " + SystemMessage(error);
    SayOnce(L"The key " + HotkeyName(chord) + L" of the setting PickHotkey (value \"" + value +
            L"\") " + why + L"\r\n\r\nScrapkeep goes on without it; choose another key in "
            L"scrapkeep.ini, " + Example + L".");
    return;
  }
  Chord = chord;
  RegisteredFor = window;
}

void UnregisterPickHotkey(HWND window) {
  if (!RegisteredFor || RegisteredFor != window) return;
  UnregisterHotKey(window, PickHotkeyId);
  RegisteredFor = nullptr;
}

bool PickHotkeyRegistered() {
  return RegisteredFor != nullptr;
}

const HotkeyChord& PickHotkeyChord() {
  return Chord;
}

}  // namespace scrapkeep
