// The settings file beside the executable and the one procedure that reads and writes it.
#pragma once

#include <string>

#include "settings/settings_model.h"

namespace scrapkeep {

// "get" reads every key into Settings and places and sizes the main window;
// "save" rewrites the file from Settings and the main window. Other actions do nothing.
void SettingsGetSave(const std::wstring& action);

// The settings file's full path: the executable's folder and "scrapkeep.ini".
std::wstring SettingsPath();

// The Settings record as before any read: every field zero or empty.
void ClearSettings();

}  // namespace scrapkeep
