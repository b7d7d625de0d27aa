// The benchmark's resident driver: one Win32 process that stays up for the whole run, starts the
// programs it measures, acts on them as a user's other programs would (the clipboard, posted
// commands, the search box) and times what follows with one clock (QueryPerformanceCounter),
// polling about once a millisecond. It reads one command a line on standard input, fields
// separated by tabs, and answers one line on standard output. A wait that runs out answers
// TIMEOUT (or DIED when the program ended meanwhile), never a time.
//
//   launch NAME KIND TIMEOUT ROWS DIR CMDLINE   start a process as NAME and wait, from just before
//       CreateProcess, until KIND: "exe" its main window is visible and its list has ROWS rows,
//       "shown" a window of it is visible, "window" a window of it exists    -> ok MS
//   clip TEXT                                   set the clipboard                -> ok
//   copy NAME TIMEOUT FILE SIZE ROWS TEXT       set the clipboard to TEXT, then wait until FILE
//       has SIZE bytes and (ROWS >= 0) NAME's list has ROWS rows       -> ok SAVED_MS LISTED_MS
//   rows NAME                                   the list's row count             -> ok N
//   wait-rows NAME TIMEOUT ROWS                                                  -> ok MS
//   command NAME ID                             post WM_COMMAND ID to the main window -> ok
//   search NAME TIMEOUT ROWS TERM               open the search, put TERM in its box, click
//       "Search", wait until the list has ROWS rows, close the search  -> ok MS
//   close NAME TIMEOUT                          WM_CLOSE, wait for the end  -> ok EXITCODE | killed
//   quit
// Texts use \n, \r, \t and \\ for their control characters; everything is UTF-8.
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr LONG_PTR MainWindowTag = 1717171717;
constexpr int ListId = 500;
constexpr int SearchCommand = 512;
constexpr int SearchButtonId = 551;
constexpr int SearchTextId = 552;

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

bool SetClipboard(const std::wstring& text) {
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
  const double ms = PollUntil(t, start, start + timeout, [&] {
    HWND w = WindowOf(t.pid, exe, kind != "window");
    if (!w) return false;
    t.main = w;
    const double left = start + timeout - Now();
    return !exe || (left > 0 && RowCount(w, static_cast<DWORD>(left) + 1) == rows);
  });
  Answer(ms >= 0 ? "ok\t" + Ms(ms) : Result(ms) + "\t" + Ms(Now() - start));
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
  const double start = Now();
  deadline = start + timeout;
  PostMessageW(GetDlgItem(dialog, SearchButtonId), BM_CLICK, 0, 0);
  const double narrowed = PollUntil(t, start, deadline, [&] {
    const double left = deadline - Now();
    return left > 0 && RowCount(t.main, static_cast<DWORD>(left) + 1) == rows;
  });
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
  PollUntil(t, Now(), Now() + 10000, [&] { return !IsWindow(dialog); });
  Answer(narrowed >= 0 ? "ok\t" + Ms(narrowed) : Result(narrowed));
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
    if (verb == "launch" && n == 7) {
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
    } else if (verb == "search" && n == 5) {
      Search(f);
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
