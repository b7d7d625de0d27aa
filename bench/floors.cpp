// The floors of the benchmark: minimal Win32 programs that do only the work a clipboard history
// physically needs, measured the same way as the program under the same Wine.
//
//   floors window               an empty window (the resident set of a bare GUI process)
//   floors start FILE           reads FILE whole with ReadFile, finds every record separator
//                               with an SSE2 scan, and shows a window whose owner-data list has
//                               a row per record (texts made when drawn; the navigation keys
//                               and a click move its selection); holds the file until the
//                               window is closed
//   floors append FILE          a clipboard listener: on each change it appends the text as a
//                               stamped record to FILE and flushes it (FlushFileBuffers)
//   floors append-checked FILE  the same after checking that FILE still has the size, time and
//                               last 4 KB it left, with a flushed intent record written first
//                               beside it and cleared after the append
//   floors listen FILE          the bare clipboard listener: a message-only window whose
//                               WM_CLIPBOARDUPDATE handler opens the clipboard and reads its
//                               text, nothing else; the texts read go to FILE, one a line in
//                               UTF-8, unflushed (a hidden window of its own is the driver's)
//   floors search FILE TERM N   an SSE2 scan of the file's bytes for TERM without case, N times;
//                               prints the records that hold it and each scan's time
//   floors pick FILE            the pick window's floor: reads and indexes FILE, registers
//                               Ctrl+Shift+V, and on it shows a topmost popup at the caret of
//                               the window in front with a filter and an owner-data list of the
//                               records, newest first; a letter typed narrows the list by the
//                               SSE2 scan, Enter puts the first row's record on the clipboard,
//                               brings the window back and sends it Ctrl+V, Escape closes
//   floors target               a window with one edit, to paste into
#include <windows.h>
#include <commctrl.h>
#include <emmintrin.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The code page of the texts, as the program's CodePage setting: BENCH_CODEPAGE in the
// environment (65001 for a UTF-8 history), else the system's ANSI code page.
UINT TextCodePage() {
  static const UINT page = [] {
    wchar_t value[16] = {};
    return GetEnvironmentVariableW(L"BENCH_CODEPAGE", value, 16) ? static_cast<UINT>(_wtoi(value))
                                                                 : CP_ACP;
  }();
  return page;
}

// What the benchmark's driver looks for: the tagged main window and its list.
constexpr LONG_PTR MainWindowTag = 1717171717;
constexpr int ListId = 500;

constexpr char Separator[] = "\r\n-.-.-.-. ";
constexpr std::size_t SeparatorLength = sizeof Separator - 1;
constexpr std::size_t Padding = 64;  // readable bytes after the file's end, for the vector loads

std::wstring Widen(const char* s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, -1, out.data(), n);
  out.resize(out.size() - 1);
  return out;
}

// The file's bytes, followed by Padding zero bytes.
struct Bytes {
  std::vector<char> data;
  std::size_t size = 0;
};

Bytes ReadWhole(const std::wstring& path) {
  Bytes bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  bytes.data.resize(static_cast<std::size_t>(size.QuadPart) + Padding);
  std::size_t done = 0;
  while (done < static_cast<std::size_t>(size.QuadPart)) {
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(size.QuadPart - done, std::size_t{1} << 24));
    DWORD got = 0;
    if (!ReadFile(file, bytes.data.data() + done, chunk, &got, nullptr) || got == 0) break;
    done += got;
  }
  bytes.size = done;
  CloseHandle(file);
  return bytes;
}

// Calls hit(position) for every position p in [from, to) where bytes[p] is one of first[0..1]
// and bytes[p + gap] one of last[0..1]: two compares per byte for each end, 16 bytes a step.
// hit returns the position to go on from (at least p + 1).
template <typename Hit>
void Candidates(const char* bytes, std::size_t from, std::size_t to, const char first[2],
                const char last[2], std::size_t gap, Hit hit) {
  const __m128i f0 = _mm_set1_epi8(first[0]), f1 = _mm_set1_epi8(first[1]);
  const __m128i l0 = _mm_set1_epi8(last[0]), l1 = _mm_set1_epi8(last[1]);
  std::size_t i = from, skip = from;
  while (i < to) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + gap));
    const __m128i ea = _mm_or_si128(_mm_cmpeq_epi8(a, f0), _mm_cmpeq_epi8(a, f1));
    const __m128i eb = _mm_or_si128(_mm_cmpeq_epi8(b, l0), _mm_cmpeq_epi8(b, l1));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(ea, eb)));
    while (mask) {
      const std::size_t p = i + static_cast<std::size_t>(__builtin_ctz(mask));
      mask &= mask - 1;
      if (p >= to) break;
      if (p >= skip) skip = std::max(skip, hit(p));
    }
    i = std::max(i + 16, skip);
  }
}

// The start of every record's stamp line (just after its separator).
std::vector<std::uint32_t> IndexRecords(const Bytes& b) {
  std::vector<std::uint32_t> starts;
  if (b.size < SeparatorLength) return starts;
  const char first[2] = {Separator[0], Separator[0]};
  const char last[2] = {Separator[SeparatorLength - 1], Separator[SeparatorLength - 1]};
  Candidates(b.data.data(), 0, b.size - SeparatorLength + 1, first, last, SeparatorLength - 1,
             [&](std::size_t p) {
               if (std::memcmp(b.data.data() + p, Separator, SeparatorLength) != 0) return p + 1;
               starts.push_back(static_cast<std::uint32_t>(p + SeparatorLength));
               return p + SeparatorLength;
             });
  return starts;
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

// --- start: read, index, window ---------------------------------------------------------------

Bytes Loaded;
std::vector<std::uint32_t> Starts;
HWND List = nullptr;

// A record's bytes: from its stamp line to the next separator or the file's end.
std::pair<const char*, std::size_t> Record(std::size_t row) {
  const std::size_t begin = Starts[row];
  const std::size_t end = row + 1 < Starts.size() ? Starts[row + 1] - SeparatorLength : Loaded.size;
  return {Loaded.data.data() + begin, end - begin};
}

void RowText(int row, int column, wchar_t* out, int room) {
  if (room <= 0) return;
  out[0] = L'\0';
  if (row < 0 || static_cast<std::size_t>(row) >= Starts.size()) return;
  if (column == 0) {
    std::swprintf(out, static_cast<std::size_t>(room), L"%d", row + 1);
    return;
  }
  auto [data, size] = Record(static_cast<std::size_t>(row));
  const char* text = static_cast<const char*>(std::memchr(data, '\n', size));
  text = text ? text + 1 : data + size;
  const std::size_t length = static_cast<std::size_t>(data + size - text);
  if (column == 2) {
    int lines = 1;
    for (std::size_t i = 0; i < length; ++i) lines += text[i] == '\n';
    std::swprintf(out, static_cast<std::size_t>(room), L"%d", lines);
    return;
  }
  std::size_t line = 0;
  while (line < length && line + 1 < static_cast<std::size_t>(room) && text[line] != '\r') ++line;
  const int n = MultiByteToWideChar(TextCodePage(), 0, text, static_cast<int>(line), out, room - 1);
  out[n > 0 ? n : 0] = L'\0';
}

// Moves the selection by hand for the navigation keys and a click: under Wine the list view's
// own handling of them costs time in proportion to its rows (81 ms at 100,000 rows), while
// setting the state of the two rows involved does not.
WNDPROC ListProc = nullptr;

void SelectRow(HWND list, int from, int row) {
  LVITEMW item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  if (from >= 0) SendMessageW(list, LVM_SETITEMSTATE, from, reinterpret_cast<LPARAM>(&item));
  item.state = item.stateMask;
  SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
  SendMessageW(list, LVM_ENSUREVISIBLE, row, FALSE);
}

LRESULT CALLBACK ListKeysProc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) {
  const int count = static_cast<int>(Starts.size());
  if (count > 0 && (message == WM_KEYDOWN || message == WM_LBUTTONDOWN)) {
    const int focused = static_cast<int>(
        SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    int row = -2;
    if (message == WM_LBUTTONDOWN) {
      LVHITTESTINFO hit{};
      hit.pt = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      row = static_cast<int>(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
      SetFocus(list);
      if (row < 0) return 0;
    } else {
      const int page = std::max(1, static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0)));
      switch (wparam) {
        case VK_UP:
          row = focused - 1;
          break;
        case VK_DOWN:
          row = focused + 1;
          break;
        case VK_PRIOR:
          row = focused - page;
          break;
        case VK_NEXT:
          row = focused + page;
          break;
        case VK_HOME:
          row = 0;
          break;
        case VK_END:
          row = count - 1;
          break;
        default:
          break;
      }
    }
    if (row != -2) {
      SelectRow(list, focused, std::clamp(row, 0, count - 1));
      return 0;
    }
  }
  return CallWindowProcW(ListProc, list, message, wparam, lparam);
}

LRESULT CALLBACK StartProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    if (header->idFrom == ListId && header->code == LVN_GETDISPINFOW) {
      auto* info = reinterpret_cast<NMLVDISPINFOW*>(lparam);
      if (info->item.mask & LVIF_TEXT)
        RowText(info->item.iItem, info->item.iSubItem, info->item.pszText, info->item.cchTextMax);
      return 0;
    }
  }
  if (message == WM_SIZE && List) {
    MoveWindow(List, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
    return 0;
  }
  return WindowProc(window, message, wparam, lparam);
}

int Start(const std::wstring& path) {
  Loaded = ReadWhole(path);
  Starts = IndexRecords(Loaded);
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  HWND window = MakeWindow(L"floor start", StartProc, false);
  SetWindowLongPtrW(window, GWLP_USERDATA, MainWindowTag);
  RECT client{};
  GetClientRect(window, &client);
  List = CreateWindowExW(
      0, WC_LISTVIEWW, L"",
      WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA, 0, 0,
      client.right, client.bottom, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(ListId)),
      GetModuleHandleW(nullptr), nullptr);
  ListProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(List, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListKeysProc)));
  SendMessageW(List, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  const wchar_t* titles[] = {L"#", L"Text", L"Lines"};
  const int widths[] = {60, 480, 60};
  for (int c = 0; c < 3; ++c) {
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = const_cast<wchar_t*>(titles[c]);
    col.cx = widths[c];
    SendMessageW(List, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col));
  }
  SendMessageW(List, LVM_SETITEMCOUNT, Starts.size(), LVSICF_NOINVALIDATEALL);
  if (!Starts.empty()) SelectRow(List, -1, static_cast<int>(Starts.size()) - 1);
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  SetFocus(List);
  return Loop();
}

// --- append: the capture's unavoidable disk work -----------------------------------------------

std::wstring HistoryPath;
bool Checked = false;
HANDLE Appending = INVALID_HANDLE_VALUE;  // the plain floor keeps the file open
std::string Tail;                         // the checked floor: the file's last 4 KB as it left it
LARGE_INTEGER KnownSize{};
FILETIME KnownTime{};

std::string ClipboardText(HWND owner) {
  std::string ansi;
  for (int i = 0; i < 50 && !OpenClipboard(owner); ++i) Sleep(2);
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  const wchar_t* text = data ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
  if (text) {
    const UINT page = TextCodePage();
    const int n = WideCharToMultiByte(page, 0, text, -1, nullptr, 0, nullptr, nullptr);
    ansi.resize(static_cast<std::size_t>(n > 0 ? n : 1));
    WideCharToMultiByte(page, 0, text, -1, ansi.data(), n, nullptr, nullptr);
    ansi.resize(ansi.size() - 1);
    GlobalUnlock(data);
  }
  CloseClipboard();
  return ansi;
}

std::string RecordBytes(const std::string& text) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02u-%02u-%04u  %02u:%02u:%02u", now.wMonth, now.wDay,
                now.wYear, now.wHour, now.wMinute, now.wSecond);
  std::string record(Separator, SeparatorLength);
  record += stamp;
  record.append(66, '-');
  record += "\r\n";
  record += text;
  return record;
}

bool WriteAll(HANDLE file, const std::string& bytes) {
  DWORD written = 0;
  return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

std::string LastBytes(HANDLE file, LONGLONG size) {
  std::string tail(static_cast<std::size_t>(std::min<LONGLONG>(size, 4096)), '\0');
  LARGE_INTEGER at{};
  at.QuadPart = size - static_cast<LONGLONG>(tail.size());
  DWORD got = 0;
  SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
  if (!tail.empty()) ReadFile(file, tail.data(), static_cast<DWORD>(tail.size()), &got, nullptr);
  tail.resize(got);
  return tail;
}

// The checked append: the file must be as this process left it (size, time, last 4 KB), an
// intent record beside it says what is about to be appended, and is cleared once it is.
void AppendChecked(const std::string& record) {
  HANDLE file = CreateFileW(HistoryPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER size{};
  FILETIME time{};
  GetFileSizeEx(file, &size);
  GetFileTime(file, nullptr, nullptr, &time);
  const bool same = size.QuadPart == KnownSize.QuadPart &&
                    CompareFileTime(&time, &KnownTime) == 0 &&
                    LastBytes(file, size.QuadPart) == Tail;
  if (same) {
    const std::wstring intentPath = HistoryPath + L".intent";
    HANDLE intent = CreateFileW(intentPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (intent != INVALID_HANDLE_VALUE) {
      char line[64];
      std::snprintf(line, sizeof line, "append %lld %zu\r\n", size.QuadPart, record.size());
      WriteAll(intent, line);
      FlushFileBuffers(intent);
      CloseHandle(intent);
      LARGE_INTEGER end{};
      SetFilePointerEx(file, end, nullptr, FILE_END);
      WriteAll(file, record);
      FlushFileBuffers(file);
      KnownSize.QuadPart = size.QuadPart + static_cast<LONGLONG>(record.size());
      GetFileTime(file, nullptr, nullptr, &KnownTime);
      Tail =
          (Tail + record)
              .substr(Tail.size() + record.size() > 4096 ? Tail.size() + record.size() - 4096 : 0);
      DeleteFileW(intentPath.c_str());
    }
  }
  CloseHandle(file);
}

LRESULT CALLBACK AppendProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CLIPBOARDUPDATE) {
    const std::string text = ClipboardText(window);
    if (!text.empty()) {
      const std::string record = RecordBytes(text);
      if (Checked) {
        AppendChecked(record);
      } else if (WriteAll(Appending, record)) {
        FlushFileBuffers(Appending);
      }
    }
    return 0;
  }
  return WindowProc(window, message, wparam, lparam);
}

int Append(const std::wstring& path, bool checked) {
  HistoryPath = path;
  Checked = checked;
  if (checked) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    GetFileSizeEx(file, &KnownSize);
    GetFileTime(file, nullptr, nullptr, &KnownTime);
    Tail = LastBytes(file, KnownSize.QuadPart);
    CloseHandle(file);
  } else {
    Appending = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (Appending == INVALID_HANDLE_VALUE) return 1;
  }
  HWND window = MakeWindow(L"floor append", AppendProc, false);
  AddClipboardFormatListener(window);
  return Loop();
}

// --- listen: the bare clipboard listener -------------------------------------------------------

HANDLE Heard = INVALID_HANDLE_VALUE;

LRESULT CALLBACK ListenProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_CLIPBOARDUPDATE) return DefWindowProcW(window, message, wparam, lparam);
  if (!OpenClipboard(window)) return 0;
  std::wstring text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = p;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  // Written after the clipboard is let go, as the program hands its texts on.
  std::string line(text.size() * 3 + 2, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    line.data(), static_cast<int>(line.size()), nullptr, nullptr);
  line.resize(static_cast<std::size_t>(n));
  line += '\n';
  DWORD written = 0;
  WriteFile(Heard, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  return 0;
}

int Listen(const std::wstring& path) {
  Heard = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (Heard == INVALID_HANDLE_VALUE) return 1;
  WNDCLASSW wc{};
  wc.lpfnWndProc = ListenProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ScrapkeepBenchListener";
  RegisterClassW(&wc);
  HWND listener = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  wc.hInstance, nullptr);
  if (!listener || !AddClipboardFormatListener(listener)) return 1;
  // The driver finds this window once the listener listens.
  if (!MakeWindow(L"floor listen", WindowProc, false)) return 1;
  return Loop();
}

// --- search: one SSE2 pass over the bytes ------------------------------------------------------

// Counts the records that hold term, ignoring case by the code page's own lower and upper case
// (CharLowerBuffA / CharUpperBuffA, a table of 256 bytes made once): the vector loop finds the
// places where the term's first and last bytes fit in either case, a byte loop checks the rest.
std::size_t CountMatches(const Bytes& b, const std::vector<std::uint32_t>& starts,
                         const std::string& key, const unsigned char lower[256],
                         const unsigned char upper[256],
                         std::vector<std::uint32_t>* records = nullptr) {
  if (key.empty() || b.size < key.size()) return key.empty() ? starts.size() : 0;
  const unsigned char f = static_cast<unsigned char>(key.front());
  const unsigned char l = static_cast<unsigned char>(key.back());
  const char first[2] = {static_cast<char>(lower[f]), static_cast<char>(upper[f])};
  const char last[2] = {static_cast<char>(lower[l]), static_cast<char>(upper[l])};
  const char* data = b.data.data();
  std::size_t found = 0, record = 0;
  Candidates(data, 0, b.size - key.size() + 1, first, last, key.size() - 1, [&](std::size_t p) {
    for (std::size_t k = 1; k + 1 < key.size(); ++k)
      if (lower[static_cast<unsigned char>(data[p + k])] != static_cast<unsigned char>(key[k]))
        return p + 1;
    while (record + 1 < starts.size() && starts[record + 1] <= p) ++record;
    ++found;
    if (records) records->push_back(static_cast<std::uint32_t>(record));
    // The rest of this record cannot add a match: go on at the next one.
    return record + 1 < starts.size() ? static_cast<std::size_t>(starts[record + 1]) : b.size;
  });
  return found;
}

// The code page's case table for the scan, and a term as the scan takes it.
void CaseTables(unsigned char lower[256], unsigned char upper[256]) {
  for (int c = 0; c < 256; ++c) lower[c] = upper[c] = static_cast<unsigned char>(c);
  CharLowerBuffA(reinterpret_cast<char*>(lower) + 1, 255);
  CharUpperBuffA(reinterpret_cast<char*>(upper) + 1, 255);
}

std::string ScanKey(const std::wstring& term, const unsigned char lower[256]) {
  std::string key(term.size() * 4 + 1, '\0');
  key.resize(static_cast<std::size_t>(
      WideCharToMultiByte(TextCodePage() == CP_ACP ? CP_ACP : TextCodePage(), 0, term.data(),
                          static_cast<int>(term.size()), key.data(), static_cast<int>(key.size()),
                          nullptr, nullptr)));
  for (char& c : key) c = static_cast<char>(lower[static_cast<unsigned char>(c)]);
  return key;
}

int Search(const std::wstring& path, const std::wstring& term, int rounds) {
  const Bytes bytes = ReadWhole(path);
  const std::vector<std::uint32_t> starts = IndexRecords(bytes);
  unsigned char lower[256], upper[256];
  CaseTables(lower, upper);
  const std::string key = ScanKey(term, lower);

  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  std::printf("records %zu\n", starts.size());
  for (int round = 0; round < rounds; ++round) {
    LARGE_INTEGER t0{}, t1{};
    QueryPerformanceCounter(&t0);
    const std::size_t found = CountMatches(bytes, starts, key, lower, upper);
    QueryPerformanceCounter(&t1);
    std::printf("scan %zu %.3f\n", found,
                static_cast<double>(t1.QuadPart - t0.QuadPart) * 1e3 /
                    static_cast<double>(frequency.QuadPart));
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

// --- pick: the pick window's unavoidable work ----------------------------------------------------

HWND PickPopup = nullptr;
HWND PickFilter = nullptr;
HWND PickList = nullptr;
HWND PickTarget = nullptr;
WNDPROC FilterProc = nullptr;
std::vector<std::uint32_t> Shown;  // the records listed, newest first
bool AllShown = true;              // every record, without the vector
unsigned char Lower[256], Upper[256];

std::size_t ShownRecord(int row) {
  return AllShown ? Starts.size() - 1 - static_cast<std::size_t>(row)
                  : Shown[Shown.size() - 1 - static_cast<std::size_t>(row)];
}

void ShowRows(std::size_t count) {
  SendMessageW(PickList, LVM_SETITEMCOUNT, count, LVSICF_NOSCROLL);
  if (count) SelectRow(PickList, -1, 0);
  InvalidateRect(PickList, nullptr, FALSE);
}

void Filter() {
  wchar_t text[260] = {};
  GetWindowTextW(PickFilter, text, 260);
  // The row selected goes with the old rows.
  LVITEMW item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(PickList, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
  AllShown = text[0] == L'\0';
  Shown.clear();
  if (!AllShown) CountMatches(Loaded, Starts, ScanKey(text, Lower), Lower, Upper, &Shown);
  ShowRows(AllShown ? Starts.size() : Shown.size());
}

// Back to the window that was in front; with text, pasted there once it is in front and no
// modifier is down.
void PickDone(bool paste) {
  ShowWindow(PickPopup, SW_HIDE);
  SetForegroundWindow(PickTarget);
  if (!paste) return;
  const DWORD start = GetTickCount();
  const auto down = [](int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; };
  while ((GetForegroundWindow() != PickTarget || down(VK_SHIFT) || down(VK_MENU)) &&
         GetTickCount() - start < 500)
    Sleep(1);
  INPUT in[4] = {};
  const WORD keys[4] = {VK_CONTROL, 'V', 'V', VK_CONTROL};
  for (int i = 0; i < 4; ++i) {
    in[i].type = INPUT_KEYBOARD;
    in[i].ki.wVk = keys[i];
    in[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
  }
  SendInput(4, in, sizeof(INPUT));
}

void PickRecord() {
  const std::size_t rows = AllShown ? Starts.size() : Shown.size();
  if (rows == 0) return;
  auto [data, size] = Record(ShownRecord(0));
  const char* content = static_cast<const char*>(std::memchr(data, '\n', size));
  content = content ? content + 1 : data + size;
  const int length = static_cast<int>(data + size - content);
  const UINT page = TextCodePage() == CP_ACP ? CP_ACP : TextCodePage();
  const int n = MultiByteToWideChar(page, 0, content, length, nullptr, 0);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (static_cast<std::size_t>(n) + 1) * sizeof(wchar_t));
  auto* text = static_cast<wchar_t*>(GlobalLock(mem));
  MultiByteToWideChar(page, 0, content, length, text, n);
  text[n] = L'\0';
  GlobalUnlock(mem);
  if (OpenClipboard(PickPopup)) {
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, mem);
    CloseClipboard();
  }
  PickDone(true);
}

LRESULT CALLBACK PickFilterKeys(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_KEYDOWN && wparam == VK_RETURN) {
    PickRecord();
    return 0;
  }
  if (message == WM_KEYDOWN && wparam == VK_ESCAPE) {
    PickDone(false);
    return 0;
  }
  if (message == WM_CHAR && (wparam == L'\r' || wparam == 0x1B)) return 0;
  return CallWindowProcW(FilterProc, edit, message, wparam, lparam);
}

void ShowPick() {
  PickTarget = GetForegroundWindow();
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  POINT at{};
  if (GetGUIThreadInfo(GetWindowThreadProcessId(PickTarget, nullptr), &info) && info.hwndCaret) {
    at = {info.rcCaret.left, info.rcCaret.bottom};
    ClientToScreen(info.hwndCaret, &at);
  } else {
    GetCursorPos(&at);
  }
  SetWindowTextW(PickFilter, L"");
  AllShown = true;
  ShowRows(Starts.size());
  SetWindowPos(PickPopup, HWND_TOPMOST, at.x, at.y, 420, 260, SWP_SHOWWINDOW);
  SetForegroundWindow(PickPopup);
  SetFocus(PickFilter);
}

LRESULT CALLBACK PickProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_COMMAND:
      if (HIWORD(wparam) == EN_CHANGE && IsWindowVisible(PickPopup)) Filter();
      return 0;
    case WM_NOTIFY: {
      auto* info = reinterpret_cast<NMLVDISPINFOW*>(lparam);
      if (info->hdr.code == LVN_GETDISPINFOW && (info->item.mask & LVIF_TEXT)) {
        const std::size_t rows = AllShown ? Starts.size() : Shown.size();
        if (info->item.iItem >= 0 && static_cast<std::size_t>(info->item.iItem) < rows)
          RowText(static_cast<int>(ShownRecord(info->item.iItem)), 1, info->item.pszText,
                  info->item.cchTextMax);
      }
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

int Pick(const std::wstring& path) {
  Loaded = ReadWhole(path);
  Starts = IndexRecords(Loaded);
  CaseTables(Lower, Upper);
  // The key is the thread's, registered before any window exists: the driver, which waits for
  // a window, then finds it registered.
  if (!RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_SHIFT | MOD_NOREPEAT, 'V')) return 2;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  WNDCLASSW wc{};
  wc.lpfnWndProc = PickProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = L"ScrapkeepPick";
  RegisterClassW(&wc);
  PickPopup = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"floor pick",
                              WS_POPUP | WS_BORDER, 0, 0, 420, 260, nullptr, nullptr,
                              wc.hInstance, nullptr);
  PickFilter = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL,
                               3, 3, 412, 22, PickPopup, nullptr, wc.hInstance, nullptr);
  FilterProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(PickFilter, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PickFilterKeys)));
  PickList = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                             WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER |
                                 LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA,
                             3, 28, 412, 228, PickPopup, nullptr, wc.hInstance, nullptr);
  SendMessageW(PickList, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  LVCOLUMNW col{};
  col.mask = LVCF_WIDTH;
  col.cx = 390;
  SendMessageW(PickList, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_HOTKEY && !msg.hwnd) {
      ShowPick();
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

// --- target: a window to paste into --------------------------------------------------------------

HWND TargetEdit = nullptr;

LRESULT CALLBACK TargetProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SETFOCUS && TargetEdit) {
    SetFocus(TargetEdit);
    return 0;
  }
  return WindowProc(window, message, wparam, lparam);
}

int TargetWindow() {
  HWND window = MakeWindow(L"floor target", TargetProc, true);
  RECT client{};
  GetClientRect(window, &client);
  TargetEdit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0,
                               client.right, client.bottom, window, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  SetFocus(TargetEdit);
  return Loop();
}

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "window") {
    MakeWindow(L"floor window", WindowProc, true);
    return Loop();
  }
  if (mode == "start" && argc > 2) return Start(Widen(argv[2]));
  if (mode == "append" && argc > 2) return Append(Widen(argv[2]), false);
  if (mode == "listen" && argc > 2) return Listen(Widen(argv[2]));
  if (mode == "append-checked" && argc > 2) return Append(Widen(argv[2]), true);
  if (mode == "pick" && argc > 2) return Pick(Widen(argv[2]));
  if (mode == "target") return TargetWindow();
  if (mode == "search" && argc > 4)
    return Search(Widen(argv[2]), Widen(argv[3]), std::atoi(argv[4]));
  std::fprintf(stderr,
               "floors window | start FILE | append FILE | append-checked FILE | "
               "search FILE TERM ROUNDS\n");
  return 64;
}
