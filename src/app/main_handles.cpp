#include "app/main_handles.h"

namespace scrapkeep {

HWND MainDialog = nullptr;
HWND ListView = nullptr;
HWND StatusBar = nullptr;

HINSTANCE Instance() {
  return GetModuleHandleW(nullptr);
}

namespace {

struct BoxSearch {
  HWND passOver[3] = {};
  bool found = false;
};

BOOL CALLBACK FindBox(HWND window, LPARAM p) {
  auto& search = *reinterpret_cast<BoxSearch*>(p);
  if (!IsWindowVisible(window)) return TRUE;
  for (HWND w : search.passOver)
    if (w && window == w) return TRUE;
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (lstrcmpW(name, L"#32770") == 0 || lstrcmpW(name, L"#32768") == 0) {
    search.found = true;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

bool ProgramBoxOpen(HWND passOver, HWND passOverToo) {
  BoxSearch search;
  search.passOver[0] = MainDialog;
  search.passOver[1] = passOver;
  search.passOver[2] = passOverToo;
  EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace scrapkeep
