// The programs whose clipboard texts are never recorded (the IgnorePrograms setting).
#pragma once

#include <string_view>

#include "platform/win.h"

namespace scrapkeep {

// Whether the clipboard's owner window belongs to a process whose image's file name is one of
// the names in Settings.IgnorePrograms. A change without an owner window, or whose process
// cannot be asked for its image, cannot be attributed: false.
bool OwnerIgnored(HWND owner);

// Whether the file name of the image path is one of the names in the list: names separated by
// semicolons, blanks around each ignored, letter case ignored.
bool ProgramListed(std::wstring_view list, std::wstring_view imagePath);

}  // namespace scrapkeep
