// The floors of the benchmark: minimal Win32 programs that do only the work a clipboard history
// cannot avoid, measured the same way as the program under the same Wine.
//
//   floors window              an empty window (the resident set of a bare GUI process)
//   floors start FILE          reads FILE whole, converts it to UTF-16 (CP_ACP), shows a window
//                              and holds both copies until it is closed
//   floors capture FILE        a clipboard listener: on each change it reads the text, appends it
//                              as a record to the history held in memory, writes the whole file
//                              to a temporary file, flushes it and renames it over FILE
//   floors search FILE TERM N  one plain scan of the file's records (UTF-16, in memory) for TERM
//                              without case, N times; prints the matches and each scan's time
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr char Separator[] = "\r\n-.-.-.-. ";
constexpr std::size_t SeparatorLength = sizeof Separator - 1;

std::wstring Widen(const char* s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, -1, out.data(), n);
  out.resize(out.size() - 1);
  return out;
}

std::string ReadWhole(const std::wstring& path) {
  std::string bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  bytes.resize(static_cast<std::size_t>(size.QuadPart));
  DWORD got = 0;
  if (!bytes.empty()) ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  bytes.resize(got);
  CloseHandle(file);
  return bytes;
}

std::wstring ToWide(const std::string& bytes) {
  std::wstring text;
  if (bytes.empty()) return text;
  const int n = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, bytes.data(),
                                    static_cast<int>(bytes.size()), nullptr, 0);
  text.resize(static_cast<std::size_t>(n));
  MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, bytes.data(), static_cast<int>(bytes.size()),
                      text.data(), n);
  return text;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND MakeWindow(const wchar_t* title, WNDPROC procedure, bool shown) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"ScrapkeepBenchFloor";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, title, WS_OVERLAPPEDWINDOW, 400, 400, 640, 300,
                                nullptr, nullptr, wc.hInstance, nullptr);
  if (shown) {
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
  }
  return window;
}

int Loop() {
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

int Start(const std::wstring& path) {
  const std::string bytes = ReadWhole(path);
  const std::wstring text = ToWide(bytes);
  MakeWindow(L"floor start", WindowProc, true);
  return Loop();  // both copies stay alive, and resident, until the window is gone
}

// The capture floor's state: the history's bytes and the file they go to.
std::string History;
std::wstring HistoryPath;

std::string ClipboardText(HWND owner) {
  std::string ansi;
  for (int i = 0; i < 50 && !OpenClipboard(owner); ++i) Sleep(2);
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  const wchar_t* text = data ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
  if (text) {
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    ansi.resize(static_cast<std::size_t>(n > 0 ? n : 1));
    WideCharToMultiByte(CP_ACP, 0, text, -1, ansi.data(), n, nullptr, nullptr);
    ansi.resize(ansi.size() - 1);
    GlobalUnlock(data);
  }
  CloseClipboard();
  return ansi;
}

void SaveWhole() {
  const std::wstring temp = HistoryPath + L".tmp";
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, History.data(), static_cast<DWORD>(History.size()), &written, nullptr);
  FlushFileBuffers(file);
  CloseHandle(file);
  MoveFileExW(temp.c_str(), HistoryPath.c_str(), MOVEFILE_REPLACE_EXISTING);
}

LRESULT CALLBACK CaptureProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CLIPBOARDUPDATE) {
    const std::string text = ClipboardText(window);
    if (!text.empty()) {
      SYSTEMTIME now{};
      GetLocalTime(&now);
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%02u-%02u-%04u  %02u:%02u:%02u", now.wMonth, now.wDay,
                    now.wYear, now.wHour, now.wMinute, now.wSecond);
      History.append(Separator, SeparatorLength);
      History += stamp;
      History.append(66, '-');
      History += "\r\n";
      History += text;
      SaveWhole();
    }
    return 0;
  }
  return WindowProc(window, message, wparam, lparam);
}

int Capture(const std::wstring& path) {
  HistoryPath = path;
  History = ReadWhole(path);
  HWND window = MakeWindow(L"floor capture", CaptureProc, false);
  AddClipboardFormatListener(window);
  return Loop();
}

// Case folding for the scan: every UTF-16 unit is mapped through a table of 65,536 entries
// made once with CharLowerBuffW, the platform's own lower-casing, one unit at a time. The scan
// then compares folded units at every starting position of every record: no index, no skipping.
int Search(const std::wstring& path, const std::wstring& term, int rounds) {
  const std::wstring text = ToWide(ReadWhole(path));
  std::vector<std::pair<std::size_t, std::size_t>> records;  // start, length in text
  const std::wstring separator = ToWide(std::string(Separator, SeparatorLength));
  std::size_t at = text.find(separator);
  while (at != std::wstring::npos) {
    const std::size_t begin = at + separator.size();
    at = text.find(separator, begin);
    records.emplace_back(begin, (at == std::wstring::npos ? text.size() : at) - begin);
  }
  std::vector<wchar_t> fold(65536);
  for (std::size_t c = 0; c < fold.size(); ++c) fold[c] = static_cast<wchar_t>(c);
  CharLowerBuffW(fold.data() + 1, static_cast<DWORD>(fold.size() - 1));
  std::wstring key = term;
  for (wchar_t& c : key) c = fold[static_cast<unsigned short>(c)];

  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  std::printf("records %zu\n", records.size());
  for (int round = 0; round < rounds; ++round) {
    LARGE_INTEGER t0{}, t1{};
    QueryPerformanceCounter(&t0);
    std::size_t found = 0;
    for (const auto& [begin, length] : records) {
      const wchar_t* r = text.data() + begin;
      bool hit = key.empty();
      for (std::size_t i = 0; !hit && i + key.size() <= length; ++i) {
        std::size_t k = 0;
        while (k < key.size() && fold[static_cast<unsigned short>(r[i + k])] == key[k]) ++k;
        hit = k == key.size();
      }
      found += hit ? 1 : 0;
    }
    QueryPerformanceCounter(&t1);
    std::printf("scan %zu %.3f\n", found,
                static_cast<double>(t1.QuadPart - t0.QuadPart) * 1e3 /
                    static_cast<double>(frequency.QuadPart));
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "window") {
    MakeWindow(L"floor window", WindowProc, true);
    return Loop();
  }
  if (mode == "start" && argc > 2) return Start(Widen(argv[2]));
  if (mode == "capture" && argc > 2) return Capture(Widen(argv[2]));
  if (mode == "search" && argc > 4)
    return Search(Widen(argv[2]), Widen(argv[3]), std::atoi(argv[4]));
  std::fprintf(stderr, "floors window | start FILE | capture FILE | search FILE TERM ROUNDS\n");
  return 64;
}
