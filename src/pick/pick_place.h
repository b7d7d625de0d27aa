// Where the pick window opens: the arithmetic, free of the platform.
#pragma once

#include "app/screen_fit.h"

namespace scrapkeep {

// The pick window's outer rectangle for a caret (the caret's rectangle on the screen, or the
// mouse pointer as an empty one), the window's size and the work area of the caret's monitor:
// its top-left corner below the caret's line at the caret's left; where the room below the line
// is too small, above the line; and always whole inside the work area (a window larger than it
// is cut to it).
Area PickWindowPlace(const Area& caret, long width, long height, const Area& work);

}  // namespace scrapkeep
