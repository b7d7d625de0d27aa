#include "app/start_notices.h"

#include <deque>

#include "platform/win.h"

namespace scrapkeep {

namespace {

bool Holding = false;
bool Showing = false;
std::deque<std::wstring> Held;

void Show(const std::wstring& text) {
  MessageBoxW(nullptr, text.c_str(), L"Scrapkeep", MB_OK | MB_ICONINFORMATION);
}

}  // namespace

void HoldNotices() {
  Holding = true;
}

void ShowHeldNotices() {
  Holding = false;
  // A notice's box runs a message loop, which may come back here: the first call shows them all.
  if (Showing) return;
  Showing = true;
  while (!Held.empty()) {
    const std::wstring text = std::move(Held.front());
    Held.pop_front();
    Show(text);
  }
  Showing = false;
}

bool NoticesPending() {
  return Holding || Showing || !Held.empty();
}

void ShowNotice(const std::wstring& text) {
  // While one is on screen, the next waits for it to close.
  if (Holding || Showing) {
    Held.push_back(text);
    return;
  }
  Show(text);
}

}  // namespace scrapkeep
