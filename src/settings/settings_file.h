// The settings file beside the executable and the one procedure that reads and writes it.
#pragma once

#include <string>

#include "settings/settings_model.h"

namespace scrapkeep {

// "get" reads every key into Settings but the main window's four (ReadWindowKeys), which the
// window's initialisation reads and applies just before; "save" rewrites the file from Settings
// and, when one is given, the main window's place. Other actions do nothing.
void SettingsGetSave(const std::wstring& action, const WindowPlace* window = nullptr);

// The main window's four keys as the file gives them: its corner, then its client size.
WindowPlace ReadWindowKeys();

// The settings file's full path: the executable's folder and "scrapkeep.ini".
std::wstring SettingsPath();

// The Settings record as before any read: every field zero or empty.
void ClearSettings();

}  // namespace scrapkeep
