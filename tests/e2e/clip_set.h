// Sets the clipboard's text as another program does, for the test helpers that play one and
// the benchmark's driver.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

// Opens the clipboard for owner (it may be held by another program for a moment), empties it and
// sets the text; false when it could not be opened within limitMs or the text was not taken.
inline bool SetClipboardTextAs(HWND owner, const std::wstring& text, DWORD limitMs) {
  bool open = false;
  const DWORD start = GetTickCount();
  while (!(open = OpenClipboard(owner)) && GetTickCount() - start < limitMs) Sleep(1);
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
