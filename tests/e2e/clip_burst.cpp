// Sets a series of clipboard texts as a Windows program (someone copying items one after another,
// or a tool copying in bursts):
//   clip_burst COUNT INTERVAL_MS PREFIX          one text every INTERVAL ms on a fixed schedule
//   clip_burst COUNT INTERVAL_MS PREFIX paced    each text once the running program has taken the
//                                                one before (its list has grown), and at least
//                                                INTERVAL ms after it; it does not wait for saves
//   clip_burst COUNT INTERVAL_MS PREFIX floor    on a fixed schedule, beside a bare listener of
//                                                its own (a message-only window that reads the
//                                                text on each change); prints the texts it read,
//                                                one a line in UTF-8
//   clip_burst COUNT INTERVAL_MS PREFIX pairs    "PREFIX 01 A" and "PREFIX 01 B" at once, then
//                                                INTERVAL ms of rest, and so on
// The texts are "PREFIX 01", "PREFIX 02", ... "PREFIX COUNT". Exit code 0 when every text was set
// (and, paced, taken), 1 when the clipboard could not be opened for one, 2 when the program did
// not take one in time, 3 when there is no running program to pace by, 4 when the listener
// could not listen.
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clip_set.h"

namespace {

constexpr LONG_PTR MainWindowTag = 1717171717;
constexpr int ListId = 500;
// Far longer than a capture takes on a busy machine: only a program that lost a copy reaches it.
constexpr DWORD TakeLimitMs = 60000;
constexpr DWORD OpenLimitMs = 10000;

HWND FindMain() {
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT))
    if (GetWindowLongPtrW(w, GWLP_USERDATA) == MainWindowTag) return w;
  return nullptr;
}

bool SetText(const std::wstring& text) {
  return SetClipboardTextAs(nullptr, text, OpenLimitMs);
}

LRESULT ListCount(HWND list) {
  DWORD_PTR count = 0;
  if (!SendMessageTimeoutW(list, LVM_GETITEMCOUNT, 0, 0, SMTO_NORMAL, 1000, &count)) return -1;
  return static_cast<LRESULT>(count);
}

// The list's rows as soon as the program answers, or -1 when it does not within the limit.
LRESULT ListCountPatiently(HWND list) {
  const DWORD start = GetTickCount();
  LRESULT count = -1;
  while ((count = ListCount(list)) < 0 && GetTickCount() - start < TakeLimitMs) Sleep(5);
  return count;
}

// Waits until the list holds more rows than before: the program has read the text, appended it
// and listed it.
bool WaitTaken(HWND list, LRESULT before) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < TakeLimitMs) {
    if (ListCount(list) > before) return true;
    Sleep(5);
  }
  return false;
}

// The bare listener: reads the clipboard's text on each change, holding it through a window of
// its own (two threads of one process opening it without a window do not exclude each other).
std::mutex FloorLock;
std::vector<std::wstring> FloorTexts;
std::atomic<HWND> FloorWindow{nullptr};

LRESULT CALLBACK FloorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_CLIPBOARDUPDATE) return DefWindowProcW(window, message, wParam, lParam);
  bool open = false;
  const DWORD start = GetTickCount();
  while (!(open = OpenClipboard(window)) && GetTickCount() - start < OpenLimitMs) Sleep(1);
  if (!open) return 0;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const wchar_t* text = static_cast<const wchar_t*>(GlobalLock(data))) {
      const std::lock_guard<std::mutex> lock(FloorLock);
      FloorTexts.emplace_back(text);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return 0;
}

void RunFloor(HANDLE started) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = FloorProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"clip_burst floor";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                wc.hInstance, nullptr);
  if (window && AddClipboardFormatListener(window)) FloorWindow = window;
  SetEvent(started);
  if (!FloorWindow) return;
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  RemoveClipboardFormatListener(window);
  DestroyWindow(window);
}

bool FloorHasRead(const std::wstring& text) {
  const std::lock_guard<std::mutex> lock(FloorLock);
  for (const std::wstring& t : FloorTexts)
    if (t == text) return true;
  return false;
}

void PrintUtf8(const std::wstring& text) {
  char buf[1024] = {};
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, buf, sizeof(buf) - 1, nullptr, nullptr);
  std::printf("%s\n", buf);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "clip_burst COUNT INTERVAL_MS PREFIX [paced]\n");
    return 64;
  }
  const int count = std::atoi(argv[1]);
  const DWORD interval = static_cast<DWORD>(std::atoi(argv[2]));
  wchar_t prefix[256] = {};
  MultiByteToWideChar(CP_UTF8, 0, argv[3], -1, prefix, 255);
  const char* mode = argc >= 5 ? argv[4] : "";
  const bool paced = std::strcmp(mode, "paced") == 0;
  const bool floor = std::strcmp(mode, "floor") == 0;
  if (std::strcmp(mode, "pairs") == 0) {
    for (int i = 1; i <= count; ++i) {
      wchar_t text[300];
      for (const wchar_t* which : {L"A", L"B"}) {
        swprintf(text, 300, L"%ls %02d %ls", prefix, i, which);
        if (!SetText(text)) return 1;
      }
      Sleep(interval);
    }
    return 0;
  }
  std::thread floorThread;
  if (floor) {
    const HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    floorThread = std::thread(RunFloor, started);
    WaitForSingleObject(started, INFINITE);
    if (!FloorWindow) {
      floorThread.join();
      return 4;
    }
  }
  HWND list = nullptr;
  if (paced) {
    const HWND main = FindMain();
    list = main ? GetDlgItem(main, ListId) : nullptr;
    if (!list) return 3;
  }
  const DWORD start = GetTickCount();
  DWORD last = start;
  for (int i = 1; i <= count; ++i) {
    const DWORD due = paced ? last + interval : start + static_cast<DWORD>(i - 1) * interval;
    const DWORD now = GetTickCount();
    if (i > 1 && static_cast<int>(due - now) > 0) Sleep(due - now);
    wchar_t text[300];
    swprintf(text, 300, L"%ls %02d", prefix, i);
    const LRESULT before = paced ? ListCountPatiently(list) : 0;
    if (before < 0) return 2;
    last = GetTickCount();
    if (!SetText(text)) return 1;
    if (paced && !WaitTaken(list, before)) {
      std::fprintf(stderr, "copy %d was not taken by the program within %lu ms\n", i,
                   static_cast<unsigned long>(TakeLimitMs));
      return 2;
    }
  }
  if (floor) {
    // The last change reaches the listener soon; a listener that missed it is not waited for
    // beyond the limit.
    wchar_t last[300];
    swprintf(last, 300, L"%ls %02d", prefix, count);
    const DWORD start = GetTickCount();
    while (!FloorHasRead(last) && GetTickCount() - start < OpenLimitMs) Sleep(5);
    PostMessageW(FloorWindow, WM_QUIT, 0, 0);
    floorThread.join();
    for (const std::wstring& t : FloorTexts) PrintUtf8(t);
  }
  return 0;
}
