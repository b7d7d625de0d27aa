// Sets a series of clipboard texts as a Windows program (someone copying items one after another,
// or a tool copying in bursts):
//   clip_burst COUNT INTERVAL_MS PREFIX          one text every INTERVAL ms on a fixed schedule
//   clip_burst COUNT INTERVAL_MS PREFIX paced    each text once the running program has taken the
//                                                one before (its list has grown), and at least
//                                                INTERVAL ms after it; it does not wait for saves
// The texts are "PREFIX 01", "PREFIX 02", ... "PREFIX COUNT". Exit code 0 when every text was set
// (and, paced, taken), 1 when the clipboard could not be opened for one, 2 when the program did
// not take one in time, 3 when there is no running program to pace by.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
  bool open = false;
  const DWORD start = GetTickCount();
  while (!(open = OpenClipboard(nullptr)) && GetTickCount() - start < OpenLimitMs) Sleep(1);
  if (!open) return false;
  EmptyClipboard();
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  std::memcpy(GlobalLock(memory), text.c_str(), bytes);
  GlobalUnlock(memory);
  const bool set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  CloseClipboard();
  return set;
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
  const bool paced = argc >= 5 && std::strcmp(argv[4], "paced") == 0;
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
  return 0;
}
