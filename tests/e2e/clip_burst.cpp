// Sets a series of clipboard texts as a Windows program, one every INTERVAL milliseconds on a
// fixed schedule (someone copying items one after another, or a tool copying in bursts):
//   clip_burst COUNT INTERVAL_MS PREFIX     sets "PREFIX 01", "PREFIX 02", ... "PREFIX COUNT"
// Exit code 0 when every text was set, 1 when the clipboard could not be opened for one.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool SetText(const std::wstring& text) {
  bool open = false;
  for (int i = 0; i < 200 && !(open = OpenClipboard(nullptr)); ++i) Sleep(1);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "clip_burst COUNT INTERVAL_MS PREFIX\n");
    return 64;
  }
  const int count = std::atoi(argv[1]);
  const DWORD interval = static_cast<DWORD>(std::atoi(argv[2]));
  wchar_t prefix[256] = {};
  MultiByteToWideChar(CP_UTF8, 0, argv[3], -1, prefix, 255);
  const DWORD start = GetTickCount();
  for (int i = 1; i <= count; ++i) {
    const DWORD due = start + static_cast<DWORD>(i - 1) * interval;
    const DWORD now = GetTickCount();
    if (static_cast<int>(due - now) > 0) Sleep(due - now);
    wchar_t text[300];
    swprintf(text, 300, L"%ls %02d", prefix, i);
    if (!SetText(text)) return 1;
  }
  return 0;
}
