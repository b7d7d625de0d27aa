// Sets the clipboard's text from a window of its own, which stays the clipboard's owner until the
// program is told to quit (WM_QUIT to its thread, or WM_CLOSE to the window) or a minute has
// passed:
//   clip_owner TEXT
// Built under two names, so that a test can list one of them among the programs never recorded.
// Exit code 0 after it was told to quit, 1 when the clipboard could not be set.
#include <windows.h>

#include <cstring>
#include <string>

#include "clip_set.h"

namespace {

constexpr DWORD OpenLimitMs = 10000;
constexpr UINT LifeLimitMs = 60000;

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

bool SetText(HWND owner, const std::wstring& text) {
  return SetClipboardTextAs(owner, text, OpenLimitMs);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  wchar_t text[1024] = {};
  MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, text, 1023);
  WNDCLASSW wc{};
  wc.lpfnWndProc = OwnerProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ClipOwner";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, wc.lpszClassName, L"clip owner", WS_OVERLAPPED, 0, 0, 10, 10,
                               nullptr, nullptr, wc.hInstance, nullptr);
  if (!owner || !SetText(owner, text)) return 1;
  SetTimer(owner, 1, LifeLimitMs, nullptr);
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
