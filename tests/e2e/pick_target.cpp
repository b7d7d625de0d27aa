// A program to paste into, for the pick window's end-to-end tests: a window titled "Pick Target"
// whose client area is one multi-line edit holding the text given, with its caret at the end.
// Usage: pick_target X Y WIDTH HEIGHT [TEXT]. It comes to the front at start and ends when
// closed.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

HWND Edit = nullptr;

LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_SIZE:
      if (Edit) MoveWindow(Edit, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
      return 0;
    case WM_SETFOCUS:
      if (Edit) SetFocus(Edit);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(w, m, wp, lp);
  }
}

std::wstring FromUtf8(const char* s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, -1, out.data(), n);
  out.resize(static_cast<std::size_t>(n > 0 ? n - 1 : 0));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 64;
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"PickTarget";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, L"PickTarget", L"Pick Target", WS_OVERLAPPEDWINDOW, std::atoi(argv[1]),
                           std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), nullptr,
                           nullptr, wc.hInstance, nullptr);
  RECT client{};
  GetClientRect(w, &client);
  Edit = CreateWindowExW(0, L"EDIT", argc >= 6 ? FromUtf8(argv[5]).c_str() : L"",
                         WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, 0, 0,
                         client.right, client.bottom, w, nullptr, wc.hInstance, nullptr);
  ShowWindow(w, SW_SHOW);
  SetForegroundWindow(w);
  SetFocus(Edit);
  const int end = GetWindowTextLengthW(Edit);
  SendMessageW(Edit, EM_SETSEL, static_cast<WPARAM>(end), end);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
