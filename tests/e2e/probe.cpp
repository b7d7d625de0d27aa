// A small Win32 helper for the end-to-end tests: finds the running program's window, reads its
// list view, status bar and toolbar from the other process, sends it commands, and writes the
// clipboard as another program would. Prints its answers on standard output.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr LONG_PTR MainWindowTag = 1717171717;

HWND FindMain() {
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT))
    if (GetWindowLongPtrW(w, GWLP_USERDATA) == MainWindowTag) return w;
  return nullptr;
}

void PrintUtf8(const std::wstring& s) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), out.data(), n, nullptr,
                      nullptr);
  std::fwrite(out.data(), 1, out.size(), stdout);
}

std::wstring FromUtf8(const char* s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, -1, out.data(), n);
  out.resize(static_cast<std::size_t>(n > 0 ? n - 1 : 0));
  return out;
}

// Memory in the other process for one message's structure and text buffer.
class Remote {
 public:
  explicit Remote(HWND w, std::size_t size) : size_(size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    mem_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
  }
  ~Remote() {
    VirtualFreeEx(process_, mem_, 0, MEM_RELEASE);
    CloseHandle(process_);
  }
  char* At(std::size_t offset) const { return static_cast<char*>(mem_) + offset; }
  void Write(std::size_t offset, const void* data, std::size_t n) {
    WriteProcessMemory(process_, At(offset), data, n, nullptr);
  }
  void Read(std::size_t offset, void* data, std::size_t n) const {
    ReadProcessMemory(process_, At(offset), data, n, nullptr);
  }

 private:
  HANDLE process_ = nullptr;
  void* mem_ = nullptr;
  std::size_t size_;
};

constexpr std::size_t TextChars = 8192;

std::wstring CellText(HWND list, Remote& r, int row, int column) {
  LVITEMW item{};
  item.iSubItem = column;
  item.cchTextMax = TextChars;
  item.pszText = reinterpret_cast<wchar_t*>(r.At(sizeof(LVITEMW)));
  r.Write(0, &item, sizeof(item));
  const int n = static_cast<int>(
      SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(r.At(0))));
  std::vector<wchar_t> buf(TextChars, L'\0');
  r.Read(sizeof(LVITEMW), buf.data(), TextChars * sizeof(wchar_t));
  return std::wstring(buf.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

int Rows(HWND main) {
  HWND list = GetDlgItem(main, 500);
  if (!list) return 1;
  Remote r(list, sizeof(LVITEMW) + TextChars * sizeof(wchar_t));
  const int n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  const int selected =
      static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  for (int row = 0; row < n; ++row) {
    std::wstring line;
    for (int c = 0; c < 4; ++c) {
      if (c) line += L"\t";
      line += CellText(list, r, row, c);
    }
    line += row == selected ? L"\t*\n" : L"\t\n";
    PrintUtf8(line);
  }
  return 0;
}

// Sets a row's state from this process as assistive tools and automation do (what
// ListView_SetCheckState and ListView_SetItemState send), then prints the row's state as
// LVM_GETITEMSTATE tells it: its state image and selection.
int SetState(HWND main, int row, UINT state, UINT mask) {
  HWND list = GetDlgItem(main, 500);
  if (!list) return 1;
  Remote r(list, sizeof(LVITEMW));
  LVITEMW item{};
  item.stateMask = mask;
  item.state = state;
  r.Write(0, &item, sizeof(item));
  SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(r.At(0)));
  std::printf("%u\n", static_cast<unsigned>(SendMessageW(list, LVM_GETITEMSTATE, row,
                                                         LVIS_STATEIMAGEMASK | LVIS_SELECTED)));
  return 0;
}

int Status(HWND main) {
  HWND bar = GetDlgItem(main, 502);
  if (!bar) return 1;
  Remote r(bar, TextChars * sizeof(wchar_t));
  SendMessageW(bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(r.At(0)));
  std::vector<wchar_t> buf(TextChars, L'\0');
  r.Read(0, buf.data(), (TextChars - 1) * sizeof(wchar_t));
  PrintUtf8(std::wstring(buf.data()) + L"\n");
  return 0;
}

int Toolbar(HWND main) {
  HWND bar = GetDlgItem(main, 501);
  if (!bar) return 1;
  Remote r(bar, sizeof(TBBUTTON) + TextChars * sizeof(wchar_t));
  const int n = static_cast<int>(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    TBBUTTON b{};
    SendMessageW(bar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(r.At(0)));
    r.Read(0, &b, sizeof(b));
    std::wstring text;
    if (!(b.fsStyle & BTNS_SEP)) {
      const int len = static_cast<int>(SendMessageW(
          bar, TB_GETBUTTONTEXTW, b.idCommand, reinterpret_cast<LPARAM>(r.At(sizeof(TBBUTTON)))));
      std::vector<wchar_t> buf(TextChars, L'\0');
      r.Read(sizeof(TBBUTTON), buf.data(), (TextChars - 1) * sizeof(wchar_t));
      if (len > 0) text.assign(buf.data(), static_cast<std::size_t>(len));
    }
    wchar_t line[256];
    swprintf(line, 256, L"%d\t%d\t%d\t", b.idCommand, b.fsState, b.fsStyle);
    PrintUtf8(line + text + L"\n");
  }
  return 0;
}

// The screen rectangle of a toolbar button.
int ButtonRect(HWND main, int id) {
  HWND bar = GetDlgItem(main, 501);
  if (!bar) return 1;
  Remote r(bar, sizeof(RECT));
  if (!SendMessageW(bar, TB_GETRECT, id, reinterpret_cast<LPARAM>(r.At(0)))) return 2;
  RECT rc{};
  r.Read(0, &rc, sizeof(rc));
  MapWindowPoints(bar, HWND_DESKTOP, reinterpret_cast<POINT*>(&rc), 2);
  std::printf("%ld %ld %ld %ld\n", rc.left, rc.top, rc.right, rc.bottom);
  return 0;
}

// The screen rectangle of a row's label (row counted from 1) in the history list.
int RowRect(HWND main, int row) {
  HWND list = GetDlgItem(main, 500);
  if (!list) return 1;
  Remote r(list, sizeof(RECT));
  RECT rc{};
  rc.left = LVIR_LABEL;
  r.Write(0, &rc, sizeof(rc));
  if (!SendMessageW(list, LVM_GETITEMRECT, row - 1, reinterpret_cast<LPARAM>(r.At(0)))) return 2;
  r.Read(0, &rc, sizeof(rc));
  MapWindowPoints(list, HWND_DESKTOP, reinterpret_cast<POINT*>(&rc), 2);
  std::printf("%ld %ld %ld %ld\n", rc.left, rc.top, rc.right, rc.bottom);
  return 0;
}

struct PopupSearch {
  DWORD pid;
  HWND found;
};

// A visible window of the process, of the window class named.
bool VisibleOfClass(HWND w, DWORD pid, const wchar_t* className) {
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  wchar_t cls[16] = {};
  GetClassNameW(w, cls, 16);
  return owner == pid && IsWindowVisible(w) && std::wcscmp(cls, className) == 0;
}

BOOL CALLBACK FindPopup(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<PopupSearch*>(p);
  if (VisibleOfClass(w, s->pid, L"#32768")) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

// The screen rectangle of the program's open popup menu; exit code 1 when none is open.
int Popup(HWND main) {
  PopupSearch s{0, nullptr};
  GetWindowThreadProcessId(main, &s.pid);
  EnumWindows(FindPopup, reinterpret_cast<LPARAM>(&s));
  if (!s.found) return 1;
  RECT rc{};
  GetWindowRect(s.found, &rc);
  std::printf("%ld %ld %ld %ld\n", rc.left, rc.top, rc.right, rc.bottom);
  return 0;
}

// The screen rectangle of the taskbar of Wine's "shell" desktop, whose right end is the
// notification area; exit code 5 when there is none.
int Taskbar() {
  const HWND bar = FindWindowW(L"Shell_TrayWnd", nullptr);
  if (!bar) return 5;
  RECT rc{};
  GetWindowRect(bar, &rc);
  std::printf("%ld %ld %ld %ld %d\n", rc.left, rc.top, rc.right, rc.bottom,
              IsWindowVisible(bar) ? 1 : 0);
  return 0;
}

// The number of buttons the taskbar shows, one a window (and the start button).
int TaskbarButtons() {
  const HWND bar = FindWindowW(L"Shell_TrayWnd", nullptr);
  if (!bar) return 5;
  int shown = 0;
  for (HWND b = FindWindowExW(bar, nullptr, L"Button", nullptr); b;
       b = FindWindowExW(bar, b, L"Button", nullptr))
    if (IsWindowVisible(b)) ++shown;
  std::printf("%d\n", shown);
  return 0;
}

int Rect(HWND main) {
  RECT outer{}, client{};
  GetWindowRect(main, &outer);
  GetClientRect(main, &client);
  std::printf("%ld %ld %ld %ld %d %d %d\n", outer.left, outer.top, client.right, client.bottom,
              IsWindowVisible(main) ? 1 : 0, IsIconic(main) ? 1 : 0,
              GetForegroundWindow() == main ? 1 : 0);
  return 0;
}

// The main window's outer rectangle on the screen.
int Outer(HWND main) {
  RECT outer{};
  GetWindowRect(main, &outer);
  std::printf("%ld %ld %ld %ld\n", outer.left, outer.top, outer.right, outer.bottom);
  return 0;
}

// The main window's caption and client area on the screen (from below the top frame to the
// client area's bottom), and the work area of the screen it lies on.
int Seen(HWND main) {
  RECT outer{}, client{};
  GetWindowRect(main, &outer);
  GetClientRect(main, &client);
  MapWindowPoints(main, nullptr, reinterpret_cast<POINT*>(&client), 2);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(MonitorFromWindow(main, MONITOR_DEFAULTTONEAREST), &info);
  const RECT& work = info.rcWork;
  std::printf("%ld %ld %ld %ld %ld %ld %ld %ld\n", client.left,
              outer.top + (outer.bottom - client.bottom), client.right, client.bottom, work.left,
              work.top, work.right, work.bottom);
  return 0;
}

// Another program may hold the clipboard for a moment, longer on a busy machine.
bool OpenClip() {
  const DWORD start = GetTickCount();
  do {
    if (OpenClipboard(nullptr)) return true;
    Sleep(10);
  } while (GetTickCount() - start < 10000);
  return false;
}

// Waits until the program's thread has first waited for input with nothing left to handle: its
// start, with what it posted itself, is over. Exit code 1 when the time ran out.
int Idle(HWND main, DWORD limit) {
  DWORD pid = 0;
  GetWindowThreadProcessId(main, &pid);
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
  if (!process) return 2;
  const DWORD waited = WaitForInputIdle(process, limit);
  CloseHandle(process);
  return waited == 0 ? 0 : 1;
}

// Sends a command and waits until its handler has returned; exit code 6 when it still runs
// after the limit (a box or dialog it opened is open), and it then goes on by itself.
int SendCommand(HWND main, int id, DWORD limit) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(main, WM_COMMAND, MAKEWPARAM(id, 0), 0, SMTO_NORMAL, limit, &result)
             ? 0
             : 6;
}

// The foreground window: 1 when it is the program's (0 otherwise), its class and its title.
int Active(HWND main) {
  const HWND w = GetForegroundWindow();
  if (!w) return 1;
  DWORD ours = 0, its = 0;
  GetWindowThreadProcessId(main, &ours);
  GetWindowThreadProcessId(w, &its);
  wchar_t cls[64] = {}, title[256] = {};
  GetClassNameW(w, cls, 64);
  InternalGetWindowText(w, title, 256);
  PrintUtf8(std::wstring(its == ours ? L"1\t" : L"0\t") + cls + L"\t" + title + L"\n");
  return 0;
}

BOOL CALLBACK FindTooltip(HWND w, LPARAM p) {
  wchar_t cls[32] = {};
  GetClassNameW(w, cls, 32);
  if (IsWindowVisible(w) && std::wcscmp(cls, L"tooltips_class32") == 0) {
    *reinterpret_cast<HWND*>(p) = w;
    return FALSE;
  }
  return TRUE;
}

// The screen rectangle of a tooltip on screen, of any program; exit code 1 when none shows.
int Tooltip() {
  HWND tip = nullptr;
  EnumWindows(FindTooltip, reinterpret_cast<LPARAM>(&tip));
  if (!tip) return 1;
  RECT rc{};
  GetWindowRect(tip, &rc);
  std::printf("%ld %ld %ld %ld\n", rc.left, rc.top, rc.right, rc.bottom);
  return 0;
}

HGLOBAL GlobalText(const std::wstring& text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
  std::memcpy(GlobalLock(mem), text.c_str(), bytes);
  GlobalUnlock(mem);
  return mem;
}

// kind: "text", "secret" (marked by a password manager), "viewerignore" (marked "Clipboard Viewer
// Ignore"), "nohistory" (CanIncludeInClipboardHistory 0), "picture" (a bitmap only).
int SetClip(const char* kind, const std::wstring& text) {
  if (!OpenClip()) return 1;
  EmptyClipboard();
  if (std::strcmp(kind, "picture") == 0) {
    HDC screen = GetDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 8, 8);
    ReleaseDC(nullptr, screen);
    SetClipboardData(CF_BITMAP, bmp);
  } else {
    SetClipboardData(CF_UNICODETEXT, GlobalText(text));
    if (std::strcmp(kind, "secret") == 0) {
      HGLOBAL flag = GlobalAlloc(GMEM_MOVEABLE, 1);
      SetClipboardData(RegisterClipboardFormatW(L"ExcludeClipboardContentFromMonitorProcessing"),
                       flag);
    } else if (std::strcmp(kind, "viewerignore") == 0) {
      HGLOBAL flag = GlobalAlloc(GMEM_MOVEABLE, 1);
      SetClipboardData(RegisterClipboardFormatW(L"Clipboard Viewer Ignore"), flag);
    } else if (std::strcmp(kind, "nohistory") == 0) {
      HGLOBAL flag = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DWORD));
      SetClipboardData(RegisterClipboardFormatW(L"CanIncludeInClipboardHistory"), flag);
    }
  }
  CloseClipboard();
  return 0;
}

int GetClip() {
  if (!OpenClip()) return 1;
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (data) {
    const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(data));
    if (p) PrintUtf8(p);
    GlobalUnlock(data);
  }
  CloseClipboard();
  return data ? 0 : 2;
}

// Prints the non-empty lines of the program's console; exit code 4 when it has none.
int Console(HWND main) {
  DWORD pid = 0;
  GetWindowThreadProcessId(main, &pid);
  FreeConsole();
  if (!AttachConsole(pid)) return 4;
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (out == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(out, &info)) return 4;
  std::wstring all;
  for (SHORT y = 0; y < info.dwSize.Y; ++y) {
    std::vector<wchar_t> line(static_cast<std::size_t>(info.dwSize.X), L' ');
    DWORD got = 0;
    ReadConsoleOutputCharacterW(out, line.data(), static_cast<DWORD>(line.size()), COORD{0, y},
                                &got);
    std::wstring text(line.data(), got);
    while (!text.empty() && text.back() == L' ') text.pop_back();
    if (!text.empty()) all += text + L"\n";
  }
  FreeConsole();
  PrintUtf8(all);
  return 0;
}

// The program's console window, attached to for the questions asked of it.
HWND AttachProgramConsole(HWND main) {
  DWORD pid = 0;
  GetWindowThreadProcessId(main, &pid);
  FreeConsole();
  if (!AttachConsole(pid)) return nullptr;
  return GetConsoleWindow();
}

// Prints where a click lands on the close box of the program's console window (the middle of
// the caption's last button, as a window of its style draws it), and what the window says lies
// there (20 is the close box).
int ConsoleCloseBox(HWND main) {
  HWND console = AttachProgramConsole(main);
  FreeConsole();
  if (!console) return 4;
  RECT rect{};
  GetWindowRect(console, &rect);
  const LONG style = GetWindowLongW(console, GWL_STYLE);
  const LONG exStyle = GetWindowLongW(console, GWL_EXSTYLE);
  int frameX = 0, frameY = 0;
  if (style & WS_THICKFRAME) {
    frameX = GetSystemMetrics(SM_CXFRAME);
    frameY = GetSystemMetrics(SM_CYFRAME);
  } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
    frameX = GetSystemMetrics(SM_CXDLGFRAME);
    frameY = GetSystemMetrics(SM_CYDLGFRAME);
  } else if (style & WS_BORDER) {
    frameX = GetSystemMetrics(SM_CXBORDER);
    frameY = GetSystemMetrics(SM_CYBORDER);
  }
  const int x = rect.right - frameX - GetSystemMetrics(SM_CXSIZE) / 2;
  const int y = rect.top + frameY + GetSystemMetrics(SM_CYCAPTION) / 2;
  DWORD_PTR hit = 0;
  SendMessageTimeoutW(console, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_NORMAL, 10000, &hit);
  std::printf("%d %d %ld %p\n", x, y, static_cast<long>(hit), static_cast<void*>(console));
  return 0;
}

// Prints how many input events wait in the program's console.
int ConsoleInput(HWND main) {
  if (!AttachProgramConsole(main)) return 4;
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD events = 0;
  const bool got = in != INVALID_HANDLE_VALUE && GetNumberOfConsoleInputEvents(in, &events);
  FreeConsole();
  if (!got) return 4;
  std::printf("%lu\n", static_cast<unsigned long>(events));
  return 0;
}

int ListCount(HWND main) {
  HWND list = GetDlgItem(main, 500);
  DWORD_PTR n = 0;
  if (!list || !SendMessageTimeoutW(list, LVM_GETITEMCOUNT, 0, 0, SMTO_NORMAL, 60000, &n))
    return -1;
  return static_cast<int>(n);
}

// Sets the clipboard's text as another program does and waits until the program has listed it
// (one row more); false when that does not happen within the time limit.
bool CopyAndWaitListed(HWND main, const std::wstring& text, DWORD limit) {
  const int before = ListCount(main);
  if (before < 0 || SetClip("text", text) != 0) return false;
  const DWORD start = GetTickCount();
  while (ListCount(main) <= before) {
    if (GetTickCount() - start > limit) return false;
    Sleep(1);
  }
  return true;
}

// Plays the session manager ending the session: asks, tells the session ends, and ends the
// process at once, as the system does soon after WM_ENDSESSION returns. Prints the answer to
// WM_QUERYENDSESSION.
int EndSession(HWND main) {
  DWORD pid = 0;
  GetWindowThreadProcessId(main, &pid);
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  if (!process) return 2;
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 60000,
                           &answer))
    answer = 0xDEAD;
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 60000, &ignored);
  TerminateProcess(process, 0x40010004);
  WaitForSingleObject(process, 30000);
  CloseHandle(process);
  std::printf("%u\n", static_cast<unsigned>(answer));
  return 0;
}

BOOL CALLBACK FindProcessBox(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<PopupSearch*>(p);
  if (VisibleOfClass(w, s->pid, L"#32770") && GetDlgItem(w, 0xFFFF)) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

// A visible message box (a dialog with the static text of a box) captioned Scrapkeep.
BOOL CALLBACK FindProgramBox(HWND w, LPARAM p) {
  wchar_t title[64] = {}, cls[16] = {};
  GetWindowTextW(w, title, 64);
  GetClassNameW(w, cls, 16);
  if (IsWindowVisible(w) && std::wcscmp(cls, L"#32770") == 0 &&
      std::wcscmp(title, L"Scrapkeep") == 0 && GetDlgItem(w, 0xFFFF)) {
    *reinterpret_cast<HWND*>(p) = w;
    return FALSE;
  }
  return TRUE;
}

// Prints a found box's text in UTF-8 and presses its button; exit code 6 when no box was found.
int PrintAndPress(HWND box, int button) {
  if (!box) return 6;
  wchar_t text[4096] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 4096);
  PrintUtf8(std::wstring(text) + L"\n");
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
  return 0;
}

// Waits for a box of the program (captioned Scrapkeep; the main window need not be up yet),
// prints its text in UTF-8 and presses its button (exit code 6 when no box came).
int AnswerBox(DWORD limit, int button) {
  struct {
    HWND found;
  } s{nullptr};
  const DWORD start = GetTickCount();
  while (!s.found && GetTickCount() - start < limit) {
    EnumWindows(FindProgramBox, reinterpret_cast<LPARAM>(&s.found));
    if (!s.found) Sleep(5);
  }
  return PrintAndPress(s.found, button);
}

// Waits for a box of the program (captioned Scrapkeep) and prints its text in UTF-8, leaving it
// open (exit code 6 when no box came).
int SeeBox(DWORD limit) {
  HWND found = nullptr;
  const DWORD start = GetTickCount();
  while (!found && GetTickCount() - start < limit) {
    EnumWindows(FindProgramBox, reinterpret_cast<LPARAM>(&found));
    if (!found) Sleep(5);
  }
  if (!found) return 6;
  wchar_t text[4096] = {};
  GetDlgItemTextW(found, 0xFFFF, text, 4096);
  PrintUtf8(std::wstring(text) + L"\n");
  return 0;
}

// Waits for a message box of the program's process (any caption), prints its text and presses the
// button; exit code 6 when no box came.
int AnswerProcessBox(HWND main, DWORD limit, int button) {
  PopupSearch s{0, nullptr};
  GetWindowThreadProcessId(main, &s.pid);
  const DWORD start = GetTickCount();
  while (!s.found && GetTickCount() - start < limit) {
    EnumWindows(FindProcessBox, reinterpret_cast<LPARAM>(&s));
    if (!s.found) Sleep(10);
  }
  return PrintAndPress(s.found, button);
}

// Sends a command, waits for the message box it opens and presses its button, then waits for
// the process to end and prints its exit code (exit code 6 when no box came, 7 when the process
// did not end).
int AnswerAndWaitExit(HWND main, int command, int button) {
  PopupSearch s{0, nullptr};
  GetWindowThreadProcessId(main, &s.pid);
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, s.pid);
  if (!process) return 2;
  PostMessageW(main, WM_COMMAND, MAKEWPARAM(command, 0), 0);
  const DWORD start = GetTickCount();
  while (!s.found && GetTickCount() - start < 60000) {
    EnumWindows(FindProcessBox, reinterpret_cast<LPARAM>(&s));
    if (!s.found) Sleep(1);
  }
  if (!s.found) return 6;
  PostMessageW(s.found, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
  if (WaitForSingleObject(process, 120000) != WAIT_OBJECT_0) return 7;
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  std::printf("%lu\n", static_cast<unsigned long>(code));
  return 0;
}

// Delivers a console control event (CTRL_CLOSE_EVENT is 2) to the program as the system does: a
// thread of its own started at CtrlRoutine runs its handlers. For a close the system ends the
// process as soon as they return, and so does this; prints the thread's exit code.
int ConsoleEvent(HWND main, DWORD event) {
  DWORD pid = 0;
  GetWindowThreadProcessId(main, &pid);
  HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
  if (!process) return 2;
  FARPROC routine = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine");
  if (!routine) routine = GetProcAddress(LoadLibraryW(L"kernelbase.dll"), "CtrlRoutine");
  if (!routine) return 9;
  HANDLE thread =
      CreateRemoteThread(process, nullptr, 0,
                         reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(routine)),
                         reinterpret_cast<void*>(static_cast<UINT_PTR>(event)), 0, nullptr);
  if (!thread) return 10;
  WaitForSingleObject(thread, 30000);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  if (event == CTRL_CLOSE_EVENT) TerminateProcess(process, 0xC000013A);
  WaitForSingleObject(process, 30000);
  CloseHandle(process);
  std::printf("%lu\n", static_cast<unsigned long>(code));
  return 0;
}

// Sends a WM_COPYDATA of the given size, as another program may; prints what SendMessage gave.
int CopyData(HWND main, std::size_t bytes) {
  std::vector<char> data(bytes, 'x');
  COPYDATASTRUCT cds{};
  cds.dwData = 1;
  cds.cbData = static_cast<DWORD>(bytes);
  cds.lpData = data.data();
  DWORD_PTR result = 0;
  const LRESULT sent = SendMessageTimeoutW(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds),
                                           SMTO_NORMAL, 20000, &result);
  std::printf("%d %lu\n", sent ? 1 : 0, static_cast<unsigned long>(sent ? 0 : GetLastError()));
  return 0;
}

// The test's own target window (tests/e2e/pick_target.cpp) and its edit.
HWND PickTarget() {
  return FindWindowW(L"PickTarget", nullptr);
}

// Prints the target's edit text in UTF-8; exit code 3 when there is no target.
int TargetText() {
  const HWND target = PickTarget();
  const HWND edit = target ? FindWindowExW(target, nullptr, L"EDIT", nullptr) : nullptr;
  if (!edit) return 3;
  DWORD_PTR n = 0;
  SendMessageTimeoutW(edit, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 10000, &n);
  std::vector<wchar_t> buf(n + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(edit, WM_GETTEXT, n + 1, reinterpret_cast<LPARAM>(buf.data()), SMTO_NORMAL,
                      10000, &got);
  PrintUtf8(std::wstring(buf.data(), got) + L"\n");
  return 0;
}

// Prints the target's caret on the screen and its window's outer rectangle; exit code 3 when
// there is no target, 2 when it has no caret.
int TargetCaret() {
  const HWND target = PickTarget();
  if (!target) return 3;
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(target, nullptr), &info) || !info.hwndCaret)
    return 2;
  RECT caret = info.rcCaret;
  MapWindowPoints(info.hwndCaret, nullptr, reinterpret_cast<POINT*>(&caret), 2);
  RECT outer{};
  GetWindowRect(target, &outer);
  std::printf("%ld %ld %ld %ld %ld %ld %ld %ld\n", caret.left, caret.top, caret.right,
              caret.bottom, outer.left, outer.top, outer.right, outer.bottom);
  return 0;
}

// Holds a global key as another program does, for the seconds given; prints "held" once it
// holds it (exit code 1 when it cannot).
int HoldHotkey(UINT modifiers, UINT key, DWORD seconds) {
  if (!RegisterHotKey(nullptr, 1, modifiers, key)) return 1;
  std::printf("held\n");
  std::fflush(stdout);
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < seconds * 1000) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    Sleep(20);
  }
  UnregisterHotKey(nullptr, 1);
  return 0;
}

// Whether a global key is free: exit code 0 when this program could register it (and let it
// go again), 1 when another holds it.
int TryHotkey(UINT modifiers, UINT key) {
  if (!RegisterHotKey(nullptr, 1, modifiers, key)) {
    std::printf("%lu\n", static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  UnregisterHotKey(nullptr, 1);
  return 0;
}

struct PickSearch {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK FindPickWindow(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<PickSearch*>(p);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  wchar_t cls[32] = {};
  GetClassNameW(w, cls, 32);
  if (owner == s->pid && std::wcscmp(cls, L"ScrapkeepPick") == 0) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

// The program's pick window: a first line "VISIBLE LEFT TOP RIGHT BOTTOM ROWS SELECTED TOPMOST
// TOOLWINDOW FOREGROUND", a second with the filter's text, then the text of each row (at most
// the number asked for). Exit code 1 when the program has no pick window.
int PickState(HWND main, int most) {
  PickSearch s{0, nullptr};
  GetWindowThreadProcessId(main, &s.pid);
  EnumWindows(FindPickWindow, reinterpret_cast<LPARAM>(&s));
  if (!s.found) return 1;
  const HWND list = FindWindowExW(s.found, nullptr, WC_LISTVIEWW, nullptr);
  const HWND filter = FindWindowExW(s.found, nullptr, L"EDIT", nullptr);
  if (!list || !filter) return 2;
  RECT rc{};
  GetWindowRect(s.found, &rc);
  const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  const int selected =
      static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  const LONG ex = GetWindowLongW(s.found, GWL_EXSTYLE);
  std::printf("%d %ld %ld %ld %ld %d %d %d %d %d\n", IsWindowVisible(s.found) ? 1 : 0, rc.left,
              rc.top, rc.right, rc.bottom, rows, selected, (ex & WS_EX_TOPMOST) ? 1 : 0,
              (ex & WS_EX_TOOLWINDOW) ? 1 : 0, GetForegroundWindow() == s.found ? 1 : 0);
  std::fflush(stdout);
  wchar_t text[1024] = {};
  DWORD_PTR got = 0;
  SendMessageTimeoutW(filter, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 10000,
                      &got);
  PrintUtf8(std::wstring(text) + L"\n");
  Remote r(list, sizeof(LVITEMW) + TextChars * sizeof(wchar_t));
  for (int row = 0; row < rows && row < most; ++row) PrintUtf8(CellText(list, r, row, 0) + L"\n");
  return 0;
}

int Usage() {
  std::fprintf(
      stderr,
      "probe find | rows | count | status | set-state ROW STATE MASK | toolbar | rect | outer | "
      "button-rect ID | row-rect ROW |"
      " popup | command ID |"
      " post MSG WPARAM LPARAM | foreground | wait-gone MS | clip KIND TEXT | getclip |"
      " taskbar | taskbar-buttons | end-session | copy-end-session TEXT | copy-answer TEXT ID BUTTON |"
      " copy-console-close TEXT | copydata BYTES | idle MS | send-command ID MS | active |"
      " tooltip | answer-box MS BUTTON | see-box MS | pick [ROWS] | target-text | target-caret |"
      " target-front | hold-hotkey MODS VK SECONDS | try-hotkey MODS VK\n");
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string verb = argv[1];
  if (verb == "clip" && argc >= 3) return SetClip(argv[2], argc >= 4 ? FromUtf8(argv[3]) : L"");
  if (verb == "getclip") return GetClip();
  if (verb == "taskbar") return Taskbar();
  if (verb == "taskbar-buttons") return TaskbarButtons();
  if (verb == "tooltip") return Tooltip();
  if (verb == "answer-box" && argc >= 4)
    return AnswerBox(static_cast<DWORD>(std::atoi(argv[2])), std::atoi(argv[3]));
  if (verb == "see-box" && argc >= 3) return SeeBox(static_cast<DWORD>(std::atoi(argv[2])));
  if (verb == "workarea") {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    std::printf("%ld %ld %ld %ld\n", work.left, work.top, work.right, work.bottom);
    return 0;
  }
  if (verb == "target-text") return TargetText();
  if (verb == "target-caret") return TargetCaret();
  if (verb == "target-front") {
    const HWND target = PickTarget();
    if (!target) return 3;
    SetForegroundWindow(target);
    return 0;
  }
  if (verb == "hold-hotkey" && argc >= 5)
    return HoldHotkey(static_cast<UINT>(std::atoi(argv[2])), static_cast<UINT>(std::atoi(argv[3])),
                      static_cast<DWORD>(std::atoi(argv[4])));
  if (verb == "try-hotkey" && argc >= 4)
    return TryHotkey(static_cast<UINT>(std::atoi(argv[2])), static_cast<UINT>(std::atoi(argv[3])));
  HWND main = FindMain();
  if (verb == "wait-gone") {
    const DWORD limit = argc >= 3 ? static_cast<DWORD>(std::atoi(argv[2])) : 10000;
    const DWORD start = GetTickCount();
    while ((main = FindMain()) && GetTickCount() - start < limit) Sleep(50);
    return main ? 1 : 0;
  }
  if (!main) return 3;
  if (verb == "find") {
    std::printf("%p\n", static_cast<void*>(main));
    return 0;
  }
  if (verb == "rows") return Rows(main);
  if (verb == "pick") return PickState(main, argc >= 3 ? std::atoi(argv[2]) : 50);
  if (verb == "console") return Console(main);
  if (verb == "console-close-box") return ConsoleCloseBox(main);
  if (verb == "console-input") return ConsoleInput(main);
  if (verb == "status") return Status(main);
  if (verb == "count") {
    HWND list = GetDlgItem(main, 500);
    if (!list) return 1;
    std::printf("%d\n", static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)));
    return 0;
  }
  if (verb == "set-state" && argc >= 5)
    return SetState(main, std::atoi(argv[2]), static_cast<UINT>(std::strtoul(argv[3], nullptr, 0)),
                    static_cast<UINT>(std::strtoul(argv[4], nullptr, 0)));
  if (verb == "toolbar") return Toolbar(main);
  if (verb == "rect") return Rect(main);
  if (verb == "outer") return Outer(main);
  if (verb == "seen") return Seen(main);
  if (verb == "box" && argc >= 4)
    return AnswerProcessBox(main, static_cast<DWORD>(std::atoi(argv[2])), std::atoi(argv[3]));
  if (verb == "button-rect" && argc >= 3) return ButtonRect(main, std::atoi(argv[2]));
  if (verb == "popup") return Popup(main);
  if (verb == "has-box") {
    PopupSearch s{0, nullptr};
    GetWindowThreadProcessId(main, &s.pid);
    EnumWindows(FindProcessBox, reinterpret_cast<LPARAM>(&s));
    return s.found ? 0 : 1;
  }
  if (verb == "row-rect" && argc >= 3) return RowRect(main, std::atoi(argv[2]));
  if (verb == "foreground") {
    ShowWindow(main, SW_SHOW);
    SetForegroundWindow(main);
    return 0;
  }
  const DWORD limit = argc >= 4 ? static_cast<DWORD>(std::atoi(argv[3])) : 30000;
  if (verb == "idle") return Idle(main, argc >= 3 ? static_cast<DWORD>(std::atoi(argv[2])) : 30000);
  if (verb == "send-command" && argc >= 3) return SendCommand(main, std::atoi(argv[2]), limit);
  if (verb == "active") return Active(main);
  if (verb == "command" && argc >= 3) {
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(std::atoi(argv[2]), 0), 0);
    return 0;
  }
  if (verb == "end-session") return EndSession(main);
  if (verb == "copy-end-session" && argc >= 3)
    return CopyAndWaitListed(main, FromUtf8(argv[2]), 120000) ? EndSession(main) : 8;
  if (verb == "copy-answer" && argc >= 5) {
    if (!CopyAndWaitListed(main, FromUtf8(argv[2]), 120000)) return 8;
    return AnswerAndWaitExit(main, std::atoi(argv[3]), std::atoi(argv[4]));
  }
  if (verb == "copy-console-close" && argc >= 3)
    return CopyAndWaitListed(main, FromUtf8(argv[2]), 120000) ? ConsoleEvent(main, CTRL_CLOSE_EVENT)
                                                              : 8;
  if (verb == "copydata" && argc >= 3)
    return CopyData(main, static_cast<std::size_t>(std::strtoul(argv[2], nullptr, 0)));
  if (verb == "post" && argc >= 5) {
    PostMessageW(main, static_cast<UINT>(std::atoi(argv[2])),
                 static_cast<WPARAM>(std::atoll(argv[3])),
                 static_cast<LPARAM>(std::atoll(argv[4])));
    return 0;
  }
  return Usage();
}
