#include "pick/pick_place.h"

namespace scrapkeep {

Area PickWindowPlace(const Area& caret, long width, long height, const Area& work) {
  Area box{caret.left, caret.bottom, caret.left + width, caret.bottom + height};
  // Above the line where it does not fit below but does above; otherwise where there is more
  // room, and the shift into the work area does the rest.
  if (box.bottom > work.bottom) {
    const long roomBelow = work.bottom - caret.bottom;
    const long roomAbove = caret.top - work.top;
    if (roomAbove >= height || roomAbove > roomBelow) {
      box.top = caret.top - height;
      box.bottom = caret.top;
    }
  }
  return FitInto(box, work);
}

}  // namespace scrapkeep
