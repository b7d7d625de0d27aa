// A list view hidden from drawing while its count, selection and place change.
#pragma once

#include "platform/win.h"

namespace scrapkeep {

// While one lives, the list is hidden from drawing as WM_SETREDRAW hides a window (the list's own
// answer to that message draws its scroll bar all the same): else the list draws its scroll bar
// at every change of its count or place and paints its rows as it scrolls, none of which the
// user could see. Under Wine a list view draws its scroll bar twice for each new count, 4 to 8
// ms at a time. At its end the whole list, frame and rows, is drawn when the thread next paints.
class HiddenList {
 public:
  explicit HiddenList(HWND list);
  ~HiddenList();
  HiddenList(const HiddenList&) = delete;
  HiddenList& operator=(const HiddenList&) = delete;

 private:
  HWND list_;
  bool hidden_ = false;
  bool headerDue_ = false;
};

}  // namespace scrapkeep
