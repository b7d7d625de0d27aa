// Helpers of the gui tests of the record commands: the clipboard, rows and records, and the
// dialogs that the commands open.
#pragma once

#include <string>
#include <vector>

#include "platform/win.h"
#include "test_support.h"
#include "view/history_list.h"

namespace testsupport {

inline std::wstring ClipboardText() {
  std::wstring text;
  if (!OpenClipboardPatiently()) return L"(the clipboard stayed held)";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = p;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// The row whose Item column shows the record number, or 0.
inline int RowOfRecord(int number) {
  for (int row = 1; row <= scrapkeep::RowCount(); ++row)
    if (scrapkeep::CellText(row, 1) == L" " + std::to_wstring(number)) return row;
  return 0;
}

inline void CheckRecords(const std::vector<int>& numbers) {
  for (int n : numbers) scrapkeep::SetRowChecked(RowOfRecord(n), true);
}

// The Content column of every row, top to bottom.
inline std::vector<std::wstring> Contents() {
  std::vector<std::wstring> out;
  for (int row = 1; row <= scrapkeep::RowCount(); ++row) out.push_back(scrapkeep::CellText(row, 2));
  return out;
}

// The contents without the records of the given numbers (counted from 1).
inline std::vector<std::string> Without(const std::vector<std::string>& contents,
                                        const std::vector<int>& numbers) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    bool gone = false;
    for (int n : numbers) gone |= static_cast<std::size_t>(n) == i + 1;
    if (!gone) out.push_back(contents[i]);
  }
  return out;
}

// Control identifiers of the file dialogs (cmb13, edt1 and cmb1 of the platform's dlgs.h).
inline constexpr int FileNameCombo = 0x47c;
inline constexpr int FileNameBox = 0x480;
inline constexpr int FileTypeCombo = 0x470;

inline bool IsClass(HWND w, const wchar_t* name) {
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  return lstrcmpiW(cls, name) == 0;
}

inline std::wstring TextOf(HWND w) {
  wchar_t buf[1024] = {};
  GetWindowTextW(w, buf, 1024);
  return buf;
}

inline HWND FirstEditInside(HWND parent) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (IsClass(c, L"Edit")) return c;
    if (HWND inner = FirstEditInside(c)) return inner;
  }
  return nullptr;
}

// The file name box of an explorer-style file dialog.
inline HWND FileNameEdit(HWND dialog) {
  if (HWND combo = GetDlgItem(dialog, FileNameCombo))
    return IsClass(combo, L"Edit") ? combo : FirstEditInside(combo);
  return GetDlgItem(dialog, FileNameBox);
}

struct WindowSearch {
  DWORD pid;
  HWND owner;  // null: any owner
  bool box;    // a message box (static text 0xFFFF) rather than a file dialog
  HWND found;
};

inline BOOL CALLBACK FindDialog(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<WindowSearch*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != s->pid || !IsClass(w, L"#32770") || !IsWindowVisible(w)) return TRUE;
  if (s->owner && GetWindow(w, GW_OWNER) != s->owner) return TRUE;
  const bool box = GetDlgItem(w, 0xFFFF) && !FileNameEdit(w);
  if (box == s->box && (box || FileNameEdit(w))) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

inline HWND FindOwnDialog(HWND owner, bool box) {
  WindowSearch s{GetCurrentProcessId(), owner, box, nullptr};
  EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// A window of the test's own that counts the clipboard updates it is told of.
class ClipboardWatcher {
 public:
  ClipboardWatcher() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ScrapkeepTestClipboardWatcher";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              wc.hInstance, nullptr);
    listening_ = AddClipboardFormatListener(window_) != 0;
    Updates() = 0;
  }
  ~ClipboardWatcher() {
    RemoveClipboardFormatListener(window_);
    DestroyWindow(window_);
  }
  ClipboardWatcher(const ClipboardWatcher&) = delete;
  ClipboardWatcher& operator=(const ClipboardWatcher&) = delete;
  bool Listening() const { return listening_; }
  int Count() const { return Updates(); }

 private:
  static int& Updates() {
    static int n = 0;
    return n;
  }
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_CLIPBOARDUPDATE) ++Updates();
    return DefWindowProcW(w, m, wp, lp);
  }
  HWND window_ = nullptr;
  bool listening_ = false;
};

}  // namespace testsupport
