// The benchmark's resident driver: one Win32 process that stays up for the whole run, starts the
// programs it measures, acts on them as a user's other programs would (the clipboard, posted
// commands, the search box) and times what follows with one clock (QueryPerformanceCounter),
// polling about once a millisecond. It reads one command a line on standard input, fields
// separated by tabs, and answers one line on standard output. A wait that runs out answers
// TIMEOUT (or DIED when the program ended meanwhile), never a time.
//
//   launch NAME KIND TIMEOUT ROWS DIR CMDLINE [FILE SIZE]   start a process as NAME and wait,
//       from just before CreateProcess, until KIND: "exe" its main window is visible and its list
//       has ROWS rows, "shown" a window of it is visible, "window" a window of it exists; with
//       FILE also until FILE has SIZE bytes                           -> ok MS [SAVED_MS]
//   clip TEXT                                   set the clipboard                -> ok
//   copy NAME TIMEOUT FILE SIZE ROWS TEXT       set the clipboard to TEXT, then wait until FILE
//       has SIZE bytes and (ROWS >= 0) NAME's list has ROWS rows       -> ok SAVED_MS LISTED_MS
//   rows NAME                                   the list's row count             -> ok N
//   wait-rows NAME TIMEOUT ROWS                                                  -> ok MS
//   command NAME ID                             post WM_COMMAND ID to the main window -> ok
//   send NAME TIMEOUT ID                        send WM_COMMAND ID to the main window and answer
//       once it is handled                                            -> ok
//   search NAME TIMEOUT ROWS TERM               open the search, put TERM in its box, let the
//       dialog settle (painted, a WM_NULL round trip, a user's pause of 100 ms), click "Search",
//       wait until the list has ROWS rows, close the search  -> ok MS
//   key NAME TIMEOUT VK                         WM_KEYDOWN and WM_KEYUP of the virtual key VK to
//       the list (SendMessageTimeoutW), then RedrawWindow(RDW_UPDATENOW) and a WM_NULL round
//       trip to the main window                                       -> ok MS
//   click NAME TIMEOUT                          a left click on the second row below the list's
//       top row, until that row is selected, then the redraw and WM_NULL as for a key -> ok MS
//   sets COUNT INTERVAL PREFIX                 sets "PREFIX 01" ... on a fixed schedule and answers
//   burst NAME COUNT INTERVAL TIMEOUT FILE SIZE ROWS PREFIX   sets "PREFIX 01" ... "PREFIX COUNT"
//       one every INTERVAL ms on a fixed schedule, then waits until the list's first or last row
//       shows the last of them and FILE has SIZE bytes plus one record of that length for each
//       row beyond ROWS                                          -> ok MS ROWS_ADDED
//   hotkey NAME TIMEOUT CLASS ROWS              brings the program launched as "target" to the
//       front, then presses Ctrl+Shift+V (SendInput) and waits until NAME's window of CLASS is
//       visible with its list at ROWS rows, painted, and a WM_NULL round trip  -> ok MS
//   pick-type NAME TIMEOUT CLASS TEXT ROWS      types TEXT (SendInput) into that window until
//       its list has ROWS rows, painted, and a WM_NULL round trip             -> ok MS
//   pick-enter NAME TIMEOUT CLASS               Enter (SendInput) until the target's edit holds
//       text (it was emptied before the key)                                  -> ok MS
//   pick-escape NAME TIMEOUT CLASS              Escape until the window is hidden -> ok MS
//   close NAME TIMEOUT                          WM_CLOSE, wait for the end  -> ok EXITCODE | killed
//   quit
// Texts use \n, \r, \t and \\ for their control characters; everything is UTF-8.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The same setting of the clipboard as the end-to-end tests' helper programs.
#include "../tests/e2e/clip_set.h"

namespace {

constexpr LONG_PTR MainWindowTag = 1717171717;
constexpr int ListId = 500;
constexpr int SearchCommand = 512;
constexpr int SearchButtonId = 551;
constexpr int SearchTextId = 552;
constexpr int TextColumn = 1;
constexpr DWORD UserPause = 100;                    // ms between a search term typed and the click
constexpr long long RecordOverhead = 11 + 20 + 68;  // separator, stamp, rule line with CR LF

double Now() {
  static const double frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER c{};
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) * 1e3 / frequency;
}

std::wstring Widen(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
  }
  return out;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == '\t')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

void Answer(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string Ms(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", ms);
  return text;
}

struct Target {
  HANDLE process = nullptr;
  DWORD pid = 0;
  HWND main = nullptr;
};

std::map<std::string, Target> Targets;

bool Alive(const Target& t) {
  return t.process && WaitForSingleObject(t.process, 0) == WAIT_TIMEOUT;
}

struct WindowSearch {
  DWORD pid;
  bool tagged;
  bool visible;
  HWND owner;
  HWND found;
};

BOOL CALLBACK FindWindowOf(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<WindowSearch*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != s->pid) return TRUE;
  if (s->tagged && GetWindowLongPtrW(w, GWLP_USERDATA) != MainWindowTag) return TRUE;
  if (s->visible && !IsWindowVisible(w)) return TRUE;
  if (s->owner && (GetWindow(w, GW_OWNER) != s->owner || !GetDlgItem(w, SearchTextId))) return TRUE;
  s->found = w;
  return FALSE;
}

HWND WindowOf(DWORD pid, bool tagged, bool visible, HWND owner = nullptr) {
  WindowSearch s{pid, tagged, visible, owner, nullptr};
  EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// The list's row count, or -1 when the program does not answer within the time.
int RowCount(HWND main, DWORD timeout_ms) {
  HWND list = GetDlgItem(main, ListId);
  DWORD_PTR result = 0;
  if (!list || !SendMessageTimeoutW(list, LVM_GETITEMCOUNT, 0, 0, SMTO_NORMAL, timeout_ms, &result))
    return -1;
  return static_cast<int>(result);
}

// Polls until done() holds or the deadline passes; the time it held, or a negative number:
// -1 for the deadline, -2 for the program's end.
template <typename Done>
double PollUntil(const Target& t, double start, double deadline, Done done) {
  for (;;) {
    if (done()) return Now() - start;
    if (!Alive(t)) return -2;
    if (Now() > deadline) return -1;
    Sleep(1);
  }
}

std::string Result(double ms) {
  return ms >= 0 ? Ms(ms) : ms == -2 ? "DIED" : "TIMEOUT";
}

// Waits on a thread of its own until the list has the given number of rows: a busy program does
// not answer the list's messages, and the file must be watched meanwhile.
class RowWatch {
 public:
  RowWatch(const Target& t, int rows, double start, double deadline) {
    if (rows < 0) return;
    thread_ = std::thread([this, &t, rows, start, deadline] {
      result_ = PollUntil(t, start, deadline, [&] {
        const double left = deadline - Now();
        return left > 0 && RowCount(t.main, static_cast<DWORD>(left) + 1) == rows;
      });
    });
  }
  ~RowWatch() {
    if (thread_.joinable()) thread_.join();
  }
  std::string Finish() {
    if (!thread_.joinable()) return "-";
    thread_.join();
    return Result(result_);
  }

 private:
  std::thread thread_;
  double result_ = -1;
};

// Sets the text as a Windows program does, trying again each millisecond while another holds
// the clipboard, for up to limitMs.
bool SetClipboard(const std::wstring& text, DWORD limitMs = 200) {
  return SetClipboardTextAs(nullptr, text, limitMs);
}

long long FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void Launch(const std::vector<std::string>& f) {
  const std::string& name = f[1];
  const std::string& kind = f[2];
  const double timeout = std::atof(f[3].c_str());
  const int rows = std::atoi(f[4].c_str());
  const std::wstring dir = Widen(f[5]);
  std::wstring command = Widen(f[6]);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const double start = Now();
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(),
                      &si, &pi)) {
    Answer("error CreateProcess " + std::to_string(GetLastError()));
    return;
  }
  CloseHandle(pi.hThread);
  Target& t = Targets[name];
  t = Target{pi.hProcess, pi.dwProcessId, nullptr};
  const bool exe = kind == "exe";
  const std::wstring file = f.size() > 8 ? Widen(f[7]) : std::wstring();
  const long long size = f.size() > 8 ? std::atoll(f[8].c_str()) : -1;
  double saved = -1;
  const double ms = PollUntil(t, start, start + timeout, [&] {
    if (!file.empty() && saved < 0 && FileSize(file) == size) saved = Now() - start;
    HWND w = WindowOf(t.pid, exe, kind != "window");
    if (!w) return false;
    t.main = w;
    const double left = start + timeout - Now();
    return !exe || (left > 0 && RowCount(w, static_cast<DWORD>(left) + 1) == rows);
  });
  if (ms < 0) {
    Answer(Result(ms) + "\t" + Ms(Now() - start));
    return;
  }
  if (file.empty()) {
    Answer("ok\t" + Ms(ms));
    return;
  }
  if (saved < 0)
    saved = PollUntil(t, start, start + timeout, [&] { return FileSize(file) == size; });
  Answer("ok\t" + Ms(ms) + "\t" + Result(saved));
}

void Copy(const std::vector<std::string>& f) {
  const Target& t = Targets[f[1]];
  const double timeout = std::atof(f[2].c_str());
  const std::wstring file = Widen(f[3]);
  const long long size = std::atoll(f[4].c_str());
  const int rows = std::atoi(f[5].c_str());
  const std::wstring text = Widen(Unescape(f[6]));
  const double start = Now();
  const double deadline = start + timeout;
  if (!SetClipboard(text)) {
    Answer("error the clipboard");
    return;
  }
  RowWatch watch(t, rows, start, deadline);
  const double saved = PollUntil(t, start, deadline, [&] { return FileSize(file) == size; });
  const std::string listed = watch.Finish();
  Answer("ok\t" + Result(saved) + "\t" + listed);
}

bool Settle(HWND main, DWORD timeout);

void Search(const std::vector<std::string>& f) {
  const Target& t = Targets[f[1]];
  const double timeout = std::atof(f[2].c_str());
  const int rows = std::atoi(f[3].c_str());
  const std::wstring term = Widen(Unescape(f[4]));
  double deadline = Now() + timeout;
  PostMessageW(t.main, WM_COMMAND, MAKEWPARAM(SearchCommand, 0), 0);
  HWND dialog = nullptr;
  const double opened = PollUntil(t, Now(), deadline, [&] {
    return (dialog = WindowOf(t.pid, false, true, t.main)) != nullptr;
  });
  if (opened < 0) {
    Answer(Result(opened) + "\tthe search window");
    return;
  }
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(GetDlgItem(dialog, SearchTextId), WM_SETTEXT, 0,
                      reinterpret_cast<LPARAM>(term.c_str()), SMTO_NORMAL,
                      static_cast<UINT>(timeout), &ignored);
  // A user's pause between typing the term and clicking: what the dialog's opening left to do
  // (its painting, its activation, the messages it posted) is done before the clock starts.
  Settle(dialog, static_cast<DWORD>(timeout));
  Sleep(UserPause);
  const double start = Now();
  deadline = start + timeout;
  PostMessageW(GetDlgItem(dialog, SearchButtonId), BM_CLICK, 0, 0);
  // The first look comes after a poll's interval, as the later ones: a message sent at once
  // would reach the program before the posted click and be answered first.
  Sleep(1);
  const double narrowed = PollUntil(t, start, deadline, [&] {
    const double left = deadline - Now();
    return left > 0 && RowCount(t.main, static_cast<DWORD>(left) + 1) == rows;
  });
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
  PollUntil(t, Now(), Now() + 10000, [&] { return !IsWindow(dialog); });
  Answer(narrowed >= 0 ? "ok\t" + Ms(narrowed) : Result(narrowed));
}

// Runs work(), which returns a time or a negative result, on a thread of its own and waits for
// it at most timeout ms: a program that stops answering leaves the thread blocked in a message
// call, not the driver.
template <typename Work>
std::string Bounded(const Target& t, double timeout, Work work) {
  struct State {
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    double result = -1;
    ~State() { CloseHandle(done); }
  };
  auto state = std::make_shared<State>();
  std::thread([state, work] {
    state->result = work();
    SetEvent(state->done);
  }).detach();
  const DWORD waited =
      WaitForSingleObject(state->done, static_cast<DWORD>(timeout > 0 ? timeout : 0));
  if (waited != WAIT_OBJECT_0) return Alive(t) ? "TIMEOUT" : "DIED";
  return state->result >= 0 ? "ok\t" + Ms(state->result) : Result(state->result);
}

// What follows an input message: the window and its children painted, then every message queued
// before a WM_NULL handled.
bool Settle(HWND main, DWORD timeout) {
  RedrawWindow(main, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, timeout, &ignored) != 0;
}

void Key(const std::vector<std::string>& f) {
  const Target& t = Targets[f[1]];
  const double timeout = std::atof(f[2].c_str());
  const UINT vk = static_cast<UINT>(std::atoi(f[3].c_str()));
  const HWND main = t.main;
  Answer(Bounded(t, timeout, [main, vk, timeout] {
    HWND list = GetDlgItem(main, ListId);
    const UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    const LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16) | (1 << 24);  // an extended key
    const LPARAM up = down | (LPARAM{1} << 30) | static_cast<LPARAM>(0x80000000u);
    const DWORD wait = static_cast<DWORD>(timeout);
    DWORD_PTR ignored = 0;
    const double start = Now();
    if (!list || !SendMessageTimeoutW(list, WM_KEYDOWN, vk, down, SMTO_NORMAL, wait, &ignored) ||
        !SendMessageTimeoutW(list, WM_KEYUP, vk, up, SMTO_NORMAL, wait, &ignored) ||
        !Settle(main, wait))
      return -1.0;
    return Now() - start;
  }));
}

// Memory in another process for a message's structure.
class Remote {
 public:
  Remote(HANDLE process, std::size_t size)
      : process_(process),
        mem_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE)) {}
  ~Remote() {
    if (mem_) VirtualFreeEx(process_, mem_, 0, MEM_RELEASE);
  }
  Remote(const Remote&) = delete;
  Remote& operator=(const Remote&) = delete;
  bool Ok() const { return mem_ != nullptr; }
  char* At(std::size_t offset) const { return static_cast<char*>(mem_) + offset; }
  void Write(std::size_t offset, const void* data, std::size_t n) {
    WriteProcessMemory(process_, At(offset), data, n, nullptr);
  }
  void Read(std::size_t offset, void* data, std::size_t n) const {
    ReadProcessMemory(process_, At(offset), data, n, nullptr);
  }

 private:
  HANDLE process_;
  void* mem_;
};

LRESULT Ask(HWND w, UINT message, WPARAM wparam, LPARAM lparam, DWORD timeout, bool* ok) {
  DWORD_PTR result = 0;
  *ok = *ok && SendMessageTimeoutW(w, message, wparam, lparam, SMTO_NORMAL, timeout, &result);
  return static_cast<LRESULT>(result);
}

void Click(const std::vector<std::string>& f) {
  const Target& t = Targets[f[1]];
  const double timeout = std::atof(f[2].c_str());
  const HWND main = t.main;
  const HANDLE process = t.process;
  Answer(Bounded(t, timeout, [main, process, timeout] {
    HWND list = GetDlgItem(main, ListId);
    const DWORD wait = static_cast<DWORD>(timeout);
    bool ok = list != nullptr;
    const int top = static_cast<int>(Ask(list, LVM_GETTOPINDEX, 0, 0, wait, &ok));
    const int count = static_cast<int>(Ask(list, LVM_GETITEMCOUNT, 0, 0, wait, &ok));
    int row = top + 2 < count ? top + 2 : top;
    if (Ask(list, LVM_GETITEMSTATE, row, LVIS_SELECTED, wait, &ok) && row + 1 < count) ++row;
    Remote remote(process, sizeof(RECT));
    RECT rect{};
    rect.left = LVIR_BOUNDS;
    if (!ok || !remote.Ok()) return -1.0;
    remote.Write(0, &rect, sizeof rect);
    if (!Ask(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(remote.At(0)), wait, &ok) || !ok)
      return -1.0;
    remote.Read(0, &rect, sizeof rect);
    const LPARAM at =
        MAKELPARAM(std::min<LONG>(rect.left + 80, rect.right - 1), (rect.top + rect.bottom) / 2);
    const double start = Now();
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(list, WM_LBUTTONUP, 0, at);
    const double deadline = start + timeout;
    for (;;) {
      bool asked = true;
      if (Ask(list, LVM_GETITEMSTATE, row, LVIS_SELECTED, wait, &asked) & LVIS_SELECTED) break;
      if (!asked || Now() > deadline) return -1.0;
      Sleep(1);
    }
    if (!Settle(main, wait)) return -1.0;
    return Now() - start;
  }));
}

// The text of a row's text column, read through memory in the program's process.
std::wstring CellText(HWND list, Remote& remote, int row, DWORD timeout) {
  constexpr int Chars = 512;
  LVITEMW item{};
  item.iSubItem = TextColumn;
  item.cchTextMax = Chars;
  item.pszText = reinterpret_cast<wchar_t*>(remote.At(sizeof(LVITEMW)));
  remote.Write(0, &item, sizeof item);
  bool ok = true;
  const int n = static_cast<int>(
      Ask(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(remote.At(0)), timeout, &ok));
  if (!ok || n <= 0) return {};
  std::wstring text(static_cast<std::size_t>(std::min(n, Chars - 1)), L'\0');
  remote.Read(sizeof(LVITEMW), text.data(), text.size() * sizeof(wchar_t));
  return text;
}

std::wstring BurstText(const std::wstring& prefix, int i) {
  wchar_t number[16];
  std::swprintf(number, 16, L" %02d", i);
  return prefix + number;
}

// Copies as another program does when someone copies items one after another, or a tool copies
// in bursts: on a fixed schedule, not waiting for the program.
void Burst(const std::vector<std::string>& f) {
  const Target& t = Targets[f[1]];
  const int count = std::atoi(f[2].c_str());
  const double interval = std::atof(f[3].c_str());
  const double timeout = std::atof(f[4].c_str());
  const std::wstring file = Widen(f[5]);
  const long long size = std::atoll(f[6].c_str());
  const int rows = std::atoi(f[7].c_str());
  const std::wstring prefix = Widen(Unescape(f[8]));
  const std::wstring last = BurstText(prefix, count);
  const long long record = RecordOverhead + static_cast<long long>(last.size());
  const double start = Now();
  for (int i = 1; i <= count; ++i) {
    const double due = start + (i - 1) * interval;
    while (Now() < due) Sleep(1);
    if (!SetClipboard(BurstText(prefix, i), 2000)) {
      Answer("error the clipboard at copy " + std::to_string(i));
      return;
    }
  }
  Remote remote(t.process, sizeof(LVITEMW) + 512 * sizeof(wchar_t));
  if (!remote.Ok()) {
    Answer("error no memory in the program");
    return;
  }
  HWND list = GetDlgItem(t.main, ListId);
  const double deadline = start + timeout;
  int added = 0;
  const double ms = PollUntil(t, start, deadline, [&] {
    const double left = deadline - Now();
    if (left <= 0) return false;
    const int n = RowCount(t.main, static_cast<DWORD>(left) + 1);
    if (n <= rows || FileSize(file) != size + (n - rows) * record) return false;
    const DWORD wait = static_cast<DWORD>(left) + 1;
    if (CellText(list, remote, 0, wait) != last && CellText(list, remote, n - 1, wait) != last)
      return false;
    added = n - rows;
    return true;
  });
  Answer(ms >= 0 ? "ok\t" + Ms(ms) + "\t" + std::to_string(added) : Result(ms));
}

// The same schedule for the race against the bare listener: sets the texts and answers once the
// last is set; what each listener made of them is read from its own file afterwards.
void Sets(const std::vector<std::string>& f) {
  const int count = std::atoi(f[1].c_str());
  const double interval = std::atof(f[2].c_str());
  const std::wstring prefix = Widen(Unescape(f[3]));
  const double start = Now();
  for (int i = 1; i <= count; ++i) {
    const double due = start + (i - 1) * interval;
    while (Now() < due) Sleep(0);
    if (!SetClipboard(BurstText(prefix, i), 2000)) {
      Answer("error the clipboard at copy " + std::to_string(i));
      return;
    }
  }
  Answer("ok\t" + Ms(Now() - start));
}

// --- the pick window: a global key in another program, a letter, Enter -----------------------

struct ClassSearch {
  DWORD pid;
  const wchar_t* name;
  HWND found;
};

BOOL CALLBACK FindClassOf(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<ClassSearch*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  if (pid != s->pid || std::wcscmp(cls, s->name) != 0) return TRUE;
  s->found = w;
  return FALSE;
}

HWND WindowOfClass(DWORD pid, const std::wstring& name) {
  ClassSearch s{pid, name.c_str(), nullptr};
  EnumWindows(FindClassOf, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

void SendKeys(std::initializer_list<std::pair<WORD, bool>> keys) {
  std::vector<INPUT> in;
  for (const auto& [vk, up] : keys) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
    i.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    in.push_back(i);
  }
  SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

HWND TargetEdit() {
  const Target& t = Targets["target"];
  const HWND w = t.pid ? WindowOf(t.pid, false, true) : nullptr;
  return w ? FindWindowExW(w, nullptr, L"EDIT", nullptr) : nullptr;
}

// The pick window's list rows, or -1 while the window is not visible or does not answer.
int PickRows(HWND pick, DWORD timeout) {
  if (!pick || !IsWindowVisible(pick)) return -1;
  HWND list = FindWindowExW(pick, nullptr, WC_LISTVIEWW, nullptr);
  DWORD_PTR result = 0;
  if (!list || !SendMessageTimeoutW(list, LVM_GETITEMCOUNT, 0, 0, SMTO_NORMAL, timeout, &result))
    return -1;
  return static_cast<int>(result);
}

void Hotkey(const std::vector<std::string>& f) {
  Target& t = Targets[f[1]];
  const double timeout = std::atof(f[2].c_str());
  const std::wstring cls = Widen(f[3]);
  const int rows = std::atoi(f[4].c_str());
  const HWND edit = TargetEdit();
  if (!edit) {
    Answer("error no target");
    return;
  }
  const HWND target = GetAncestor(edit, GA_ROOT);
  // What the program still had to do (its start's own activation, say) is done first.
  if (t.main) Settle(t.main, static_cast<DWORD>(timeout));
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""), SMTO_NORMAL, 10000,
                      &ignored);
  SetForegroundWindow(target);
  const double front = PollUntil(t, Now(), Now() + timeout,
                                 [&] { return GetForegroundWindow() == target; });
  if (front < 0) {
    Answer(Result(front) + "\tthe target in front");
    return;
  }
  Settle(target, static_cast<DWORD>(timeout));
  const double start = Now();
  const double deadline = start + timeout;
  SendKeys({{VK_CONTROL, false}, {VK_SHIFT, false}, {'V', false}, {'V', true}, {VK_SHIFT, true},
            {VK_CONTROL, true}});
  HWND pick = nullptr;
  double ms = PollUntil(t, start, deadline, [&] {
    if (!pick) pick = WindowOfClass(t.pid, cls);
    const double left = deadline - Now();
    return left > 0 && PickRows(pick, static_cast<DWORD>(left) + 1) == rows;
  });
  if (ms >= 0 && !Settle(pick, static_cast<DWORD>(timeout))) ms = -1;
  Answer(ms >= 0 ? "ok\t" + Ms(Now() - start) : Result(ms));
}

void PickType(const std::vector<std::string>& f) {
  Target& t = Targets[f[1]];
  const double timeout = std::atof(f[2].c_str());
  const HWND pick = WindowOfClass(t.pid, Widen(f[3]));
  const std::wstring text = Widen(Unescape(f[4]));
  const int rows = std::atoi(f[5].c_str());
  if (!pick) {
    Answer("error no pick window");
    return;
  }
  const double start = Now();
  const double deadline = start + timeout;
  for (wchar_t c : text) {
    const WORD vk = static_cast<WORD>(VkKeyScanW(c) & 0xFF);
    SendKeys({{vk, false}, {vk, true}});
  }
  // Until the list is narrowed, and then painted with a WM_NULL round trip past, as the key's
  // rows are: a list may draw its rows and scroll bar as it takes the count, or when its thread
  // next paints, and either is part of what the user waits for.
  double ms = PollUntil(t, start, deadline, [&] {
    const double left = deadline - Now();
    return left > 0 && PickRows(pick, static_cast<DWORD>(left) + 1) == rows;
  });
  if (ms >= 0) ms = Settle(pick, static_cast<DWORD>(std::max(deadline - Now(), 1.0))) ? Now() - start : -1;
  Answer(ms >= 0 ? "ok\t" + Ms(ms) : Result(ms));
}

void PickEnter(const std::vector<std::string>& f) {
  Target& t = Targets[f[1]];
  const double timeout = std::atof(f[2].c_str());
  const HWND edit = TargetEdit();
  if (!edit) {
    Answer("error no target");
    return;
  }
  const double start = Now();
  const double deadline = start + timeout;
  SendKeys({{VK_RETURN, false}, {VK_RETURN, true}});
  const double ms = PollUntil(t, start, deadline, [&] {
    DWORD_PTR length = 0;
    const double left = deadline - Now();
    return left > 0 &&
           SendMessageTimeoutW(edit, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL,
                               static_cast<UINT>(left) + 1, &length) &&
           length > 0;
  });
  Answer(ms >= 0 ? "ok\t" + Ms(ms) : Result(ms));
}

void PickEscape(const std::vector<std::string>& f) {
  Target& t = Targets[f[1]];
  const double timeout = std::atof(f[2].c_str());
  const HWND pick = WindowOfClass(t.pid, Widen(f[3]));
  const double start = Now();
  SendKeys({{VK_ESCAPE, false}, {VK_ESCAPE, true}});
  const double ms =
      PollUntil(t, start, start + timeout, [&] { return !pick || !IsWindowVisible(pick); });
  Answer(ms >= 0 ? "ok\t" + Ms(ms) : Result(ms));
}

void Close(const std::vector<std::string>& f) {
  Target& t = Targets[f[1]];
  const DWORD timeout = static_cast<DWORD>(std::atof(f[2].c_str()));
  if (!t.process) {
    Answer("ok\t-");
    return;
  }
  HWND w = t.main && IsWindow(t.main) ? t.main : WindowOf(t.pid, false, false);
  if (w) PostMessageW(w, WM_CLOSE, 0, 0);
  DWORD code = 0;
  if (WaitForSingleObject(t.process, timeout) == WAIT_OBJECT_0 &&
      GetExitCodeProcess(t.process, &code)) {
    Answer("ok\t" + std::to_string(code));
  } else {
    TerminateProcess(t.process, 1);
    WaitForSingleObject(t.process, 10000);
    Answer("killed");
  }
  CloseHandle(t.process);
  Targets.erase(f[1]);
}

}  // namespace

int main() {
  char buffer[1 << 16];
  while (std::fgets(buffer, sizeof buffer, stdin)) {
    std::string line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const std::vector<std::string> f = Fields(line);
    const std::string& verb = f[0];
    const std::size_t n = f.size();
    if (verb == "quit") break;
    if (verb == "launch" && (n == 7 || n == 9)) {
      Launch(f);
    } else if (verb == "clip" && n == 2) {
      Answer(SetClipboard(Widen(Unescape(f[1]))) ? "ok" : "error the clipboard");
    } else if (verb == "copy" && n == 7) {
      Copy(f);
    } else if (verb == "rows" && n == 2) {
      const int rows = RowCount(Targets[f[1]].main, 60000);
      Answer(rows >= 0 ? "ok\t" + std::to_string(rows) : "TIMEOUT");
    } else if (verb == "wait-rows" && n == 4) {
      const Target& t = Targets[f[1]];
      const int rows = std::atoi(f[3].c_str());
      const double start = Now(), deadline = start + std::atof(f[2].c_str());
      const double ms = PollUntil(t, start, deadline, [&] {
        const double left = deadline - Now();
        return left > 0 && RowCount(t.main, static_cast<DWORD>(left) + 1) == rows;
      });
      Answer(ms >= 0 ? "ok\t" + Ms(ms) : Result(ms));
    } else if (verb == "command" && n == 3) {
      PostMessageW(Targets[f[1]].main, WM_COMMAND, MAKEWPARAM(std::atoi(f[2].c_str()), 0), 0);
      Answer("ok");
    } else if (verb == "send" && n == 4) {
      DWORD_PTR result = 0;
      const bool sent =
          SendMessageTimeoutW(Targets[f[1]].main, WM_COMMAND,
                              MAKEWPARAM(std::atoi(f[3].c_str()), 0), 0, SMTO_NORMAL,
                              static_cast<UINT>(std::atof(f[2].c_str())), &result) != 0;
      Answer(sent ? "ok" : "TIMEOUT");
    } else if (verb == "search" && n == 5) {
      Search(f);
    } else if (verb == "key" && n == 4) {
      Key(f);
    } else if (verb == "click" && n == 3) {
      Click(f);
    } else if (verb == "burst" && n == 9) {
      Burst(f);
    } else if (verb == "sets" && n == 4) {
      Sets(f);
    } else if (verb == "hotkey" && n == 5) {
      Hotkey(f);
    } else if (verb == "pick-type" && n == 6) {
      PickType(f);
    } else if (verb == "pick-enter" && n == 4) {
      PickEnter(f);
    } else if (verb == "pick-escape" && n == 4) {
      PickEscape(f);
    } else if (verb == "close" && n == 3) {
      Close(f);
    } else {
      Answer("error unknown command " + verb);
    }
  }
  for (auto& [name, t] : Targets)
    if (Alive(t)) TerminateProcess(t.process, 1);
  return 0;
}
