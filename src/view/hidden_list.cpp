#include "view/hidden_list.h"

#include <commctrl.h>

namespace scrapkeep {

HiddenList::HiddenList(HWND list) : list_(list) {
  // A list not on the screen draws nothing anyway.
  if (!IsWindowVisible(list_)) return;
  // Hiding drops what was due to be painted, the header's too.
  const HWND header = reinterpret_cast<HWND>(SendMessageW(list_, LVM_GETHEADER, 0, 0));
  headerDue_ = header && GetUpdateRect(header, nullptr, FALSE);
  DefWindowProcW(list_, WM_SETREDRAW, FALSE, 0);
  hidden_ = true;
}

HiddenList::~HiddenList() {
  if (!hidden_) {
    InvalidateRect(list_, nullptr, FALSE);
    return;
  }
  DefWindowProcW(list_, WM_SETREDRAW, TRUE, 0);
  // Erased too: the list paints the room below its last row only where it is to be erased,
  // and the rows that went and the scroll bar's changes were not marked so while it was hidden.
  RedrawWindow(list_, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | (headerDue_ ? RDW_ALLCHILDREN : 0));
}

}  // namespace scrapkeep
