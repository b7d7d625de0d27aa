// The pick window's global key: the key that PickHotkey names, registered for a window of the
// program at the start of the run and unregistered at its end.
#pragma once

#include "platform/win.h"
#include "settings/hotkey_text.h"

namespace scrapkeep {

// The identifier of the key's WM_HOTKEY.
inline constexpr int PickHotkeyId = 0x5C01;

// Registers the key that Settings.PickHotkey names for the window (MOD_NOREPEAT: a key held
// down is one press); an empty value registers none. A value that names no key, or a key that
// another program holds, is said in one box naming the value and the setting, and the run goes
// on without the key.
void RegisterPickHotkey(HWND window);
void UnregisterPickHotkey(HWND window);

// Whether the key is registered now, and which it is.
bool PickHotkeyRegistered();
const HotkeyChord& PickHotkeyChord();

}  // namespace scrapkeep
