// Reading popup menus, and closing the one that the window opens while a test waits for it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/win.h"
#include "test_support.h"

namespace testsupport {

struct MenuItem {
  std::wstring text;
  UINT id = 0;
  UINT type = 0;
  UINT state = 0;
  bool operator==(const MenuItem&) const = default;
};

inline void PrintTo(const MenuItem& item, std::ostream* os) {
  *os << "{\"";
  for (wchar_t c : item.text) *os << (c < 128 ? static_cast<char>(c) : '?');
  *os << "\", id " << item.id << ", type " << item.type << ", state " << item.state << "}";
}

inline std::vector<MenuItem> ReadMenu(HMENU menu) {
  std::vector<MenuItem> items;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 256;
    GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
    items.push_back({text, info.wID, info.fType, info.fState});
  }
  return items;
}

// EnumThreadWindows callback: the first visible popup menu window into *p.
inline BOOL CALLBACK FindVisiblePopup(HWND w, LPARAM p) {
  wchar_t cls[16] = {};
  GetClassNameW(w, cls, 16);
  if (IsWindowVisible(w) && std::wstring(cls) == L"#32768") {
    *reinterpret_cast<HWND*>(p) = w;
    return FALSE;
  }
  return TRUE;
}

// Moves the pointer and waits until the move has arrived: the pointer of a fresh X display
// starts at its centre.
inline bool MoveCursorTo(POINT target) {
  return testsupport::PumpUntil([&] {
    SetCursorPos(target.x, target.y);
    testsupport::Pump();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    testsupport::Pump();
    POINT now{};
    GetCursorPos(&now);
    return now.x == target.x && now.y == target.y;
  });
}

inline UINT ItemState(HMENU menu, int id) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_STATE;
  GetMenuItemInfoW(menu, static_cast<UINT>(id), FALSE, &info);
  return info.fState;
}

// While alive, closes the first popup menu that this thread shows and notes which menu it was,
// where its window stood and what it held at that moment. It works from a thread timer, which
// the menu's own message loop dispatches. If the menu does not go on EndMenu, Escape follows.
class PopupWatch {
 public:
  PopupWatch() {
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 20, Tick);
  }
  ~PopupWatch() {
    if (timer_) KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  PopupWatch(const PopupWatch&) = delete;
  PopupWatch& operator=(const PopupWatch&) = delete;

  bool Seen() const { return seen_; }
  HMENU Menu() const { return menu_; }
  RECT Rect() const { return rect_; }
  const std::vector<MenuItem>& Items() const { return items_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    PopupWatch* self = current_;
    if (!self) return;
    HWND popup = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindVisiblePopup, reinterpret_cast<LPARAM>(&popup));
    if (popup && !self->seen_) {
      self->seen_ = true;
      self->menu_ = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
      GetWindowRect(popup, &self->rect_);
      self->items_ = ReadMenu(self->menu_);
      EndMenu();
    } else if (popup) {
      PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
    }
    // Gives up after a patient time so that a menu that never comes does not keep a timer; one
    // that is still open then is ended, so that its loop does not keep the test.
    const bool late = GetTickCount() - self->start_ > testsupport::PatientMs;
    if (late && popup) EndMenu();
    if ((self->seen_ && !popup) || late) {
      KillTimer(nullptr, self->timer_);
      self->timer_ = 0;
    }
  }

  inline static PopupWatch* current_ = nullptr;
  UINT_PTR timer_ = 0;
  DWORD start_ = GetTickCount();
  bool seen_ = false;
  HMENU menu_ = nullptr;
  RECT rect_{};
  std::vector<MenuItem> items_;
};

}  // namespace testsupport
