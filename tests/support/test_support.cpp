#include "test_support.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace testsupport {

namespace {

// Deletes depth first, because RemoveDirectoryW refuses a folder that still has entries. The
// folder must end with a backslash: the search pattern and the child names are appended to it
// directly.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW fd{};
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring full = folder + name;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(full + L"\\");
      } else {
        // DeleteFileW fails on a read-only file, so the attributes are reset first.
        SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(full.c_str());
      }
    } while (FindNextFileW(find, &fd));
    // An open search handle keeps the folder in use, so it is closed before the folder is removed.
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

// The name joins the process id, a counter and the tick count: process 1234 at tick 5000 gets
// "sk1234_1_5000\" first. If that name exists, CreateDirectoryW fails and the next round tries a
// new counter value. The base needs its trailing backslash, as "sk" follows it directly.
TempDir::TempDir(const std::wstring& under) {
  wchar_t base[MAX_PATH] = {};
  if (under.empty())
    GetTempPathW(MAX_PATH, base);
  else
    lstrcpynW(base, under.c_str(), MAX_PATH);
  static int counter = 0;
  for (;;) {
    path_ = std::wstring(base) + L"sk" + std::to_wstring(GetCurrentProcessId()) + L"_" +
            std::to_wstring(++counter) + L"_" + std::to_wstring(GetTickCount()) + L"\\";
    if (CreateDirectoryW(path_.c_str(), nullptr)) break;
  }
}

TempDir::~TempDir() {
  RemoveTree(path_);
}

std::string ReadBytes(const std::wstring& path) {
  // Sharing for reading and writing lets the file be read while the program still has it open for
  // writing. A file that cannot be opened gives the same empty string as an empty file, so use
  // Exists to tell them apart.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string out;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof(buf), &got, nullptr) && got > 0) out.append(buf, got);
  CloseHandle(h);
  return out;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  // CREATE_ALWAYS drops an existing file's content, so shorter new bytes leave no old tail behind.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
}

// True for a folder as well as for a file, since both have attributes.
bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The path a name finally leads to, through its symbolic links.
std::wstring FinalPath(const std::wstring& path) {
  // Opening the name follows its links, and the handle then stands for the target. Asking for no
  // access rights is enough to query the path, and FILE_FLAG_BACKUP_SEMANTICS is what allows a
  // folder to be opened.
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  wchar_t buf[1024] = {};
  const DWORD n = GetFinalPathNameByHandleW(h, buf, 1024, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(h);
  // On success n is the length without the terminator; when the buffer is too small it is the size
  // needed, so 1024 or more means that nothing usable was written. That case and a failure (0)
  // both give an empty string.
  return std::wstring(buf, n < 1024 ? n : 0);
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  // Compares ordinally and without regard to case, but as plain text: "C:\A" equals "c:\a", while
  // "C:\A\" does not.
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Makes a symbolic link named link in folder to the relative target, as a user would from the
// shell (ln -s, which Wine starts as a host program without waiting for it), or else through the
// Windows call. True only when the name really leads elsewhere.
bool MakeSymbolicLink(const TempDir& folder, const std::wstring& link, const std::wstring& target) {
  std::wstring cmd = L"/bin/ln -s " + target + L" " + link;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into its command line, hence the mutable data(). The folder is the
  // working directory, which is what makes the bare link name land there.
  if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                     folder.Path().c_str(), &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  } else {
    CreateSymbolicLinkW(folder.File(link).c_str(), target.c_str(),
                        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  }
  std::wstring final;
  // FinalPath stays empty while the link is not there yet, and also while its target does not
  // exist. The target must therefore be created first, or this waits for the full PatientMs and
  // returns false.
  if (!WaitUntil([&] { return !(final = FinalPath(folder.File(link))).empty(); })) return false;
  return !SamePath(final, L"\\\\?\\" + folder.File(link));
}

// The thread starts in the body, after the lock is initialised, because Run enters the lock as
// soon as it finds a box. By then expecting_ has been constructed too, so UnansweredBoxWatch
// already holds back.
BoxAnswerer::BoxAnswerer(int button, DWORD processId) : button_(button), processId_(processId) {
  InitializeCriticalSection(&lock_);
  thread_ = std::thread([this] { Run(); });
}

BoxAnswerer::~BoxAnswerer() {
  // Run must have ended before the lock is deleted. The join can take a while if Run is still
  // waiting for an answered box to disappear.
  stop_ = true;
  thread_.join();
  DeleteCriticalSection(&lock_);
}

// Copies under the lock, as Run may be replacing the string at that moment. Empty until the first
// box has been noted.
std::wstring BoxAnswerer::LastText() const {
  EnterCriticalSection(&lock_);
  std::wstring t = text_;
  LeaveCriticalSection(&lock_);
  return t;
}

std::vector<std::wstring> BoxAnswerer::Texts() const {
  EnterCriticalSection(&lock_);
  std::vector<std::wstring> t = texts_;
  LeaveCriticalSection(&lock_);
  return t;
}

RECT BoxAnswerer::LastRect() const {
  EnterCriticalSection(&lock_);
  RECT r = rect_;
  LeaveCriticalSection(&lock_);
  return r;
}

std::wstring BoxAnswerer::LastCaption() const {
  EnterCriticalSection(&lock_);
  std::wstring t = caption_;
  LeaveCriticalSection(&lock_);
  return t;
}

bool BoxAnswerer::WaitForBox(DWORD milliseconds) const {
  // Looks at the total count, so it returns at once if a box was answered earlier; it does not
  // wait for a further one.
  return WaitUntil([this] { return count_ > 0; }, milliseconds);
}

namespace {

// Carries the process id into the FindBox callback and the window out of it. The caller sets found
// to null, and it stays so when nothing matches.
struct BoxSearch {
  DWORD pid;
  HWND found;
};

// A message box: a visible dialog of the process with a static text of id 0xFFFF.
BOOL CALLBACK FindBox(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<BoxSearch*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  if (pid == s->pid && std::wcscmp(cls, L"#32770") == 0 && IsWindowVisible(w) &&
      GetDlgItem(w, 0xFFFF)) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

namespace {
// A count and not a flag, because several answerers and drivers can live at once; the watch
// resumes when the last of them is gone.
std::atomic<int> BoxesExpected{0};
}

ExpectingBoxes::ExpectingBoxes() {
  ++BoxesExpected;
}
ExpectingBoxes::~ExpectingBoxes() {
  --BoxesExpected;
}
bool ExpectingBoxes::Any() {
  return BoxesExpected > 0;
}

// Polls about every 50 ms and times how long the same window has been found. The clock starts at
// the poll that first sees the box, not when the box appeared.
UnansweredBoxWatch::UnansweredBoxWatch(DWORD milliseconds) {
  thread_ = std::thread([this, milliseconds] {
    HWND seen = nullptr;
    DWORD since = 0;
    while (!stop_) {
      Sleep(50);
      BoxSearch s{GetCurrentProcessId(), nullptr};
      // While boxes are expected the search is skipped and found stays null. That resets seen
      // below, so a box still open afterwards gets the full time again.
      if (!ExpectingBoxes::Any()) EnumWindows(FindBox, reinterpret_cast<LPARAM>(&s));
      if (s.found != seen) {
        seen = s.found;
        since = GetTickCount();
      }
      // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to
      // 0x00000100 gives 0x200, or 512 ms.
      if (!seen || GetTickCount() - since < milliseconds) continue;
      wchar_t text[4096] = {};
      wchar_t caption[256] = {};
      GetDlgItemTextW(seen, 0xFFFF, text, 4096);
      GetWindowTextW(seen, caption, 256);
      // IDCLOSE doubles as the mark for a box with none of the three buttons below; such a box
      // gets WM_CLOSE instead of a click.
      int button = IDCLOSE;
      for (int b : {IDNO, IDOK, IDCANCEL}) {
        if (GetDlgItem(seen, b)) {
          button = b;
          break;
        }
      }
      // Replaces each UTF-16 unit outside ASCII with a question mark, so the failure message stays
      // plain text.
      const auto narrow = [](const wchar_t* w) {
        std::string out;
        for (; *w; ++w) out.push_back(*w < 128 ? static_cast<char>(*w) : '?');
        return out;
      };
      // Reported before the box is closed, so that the failure belongs to the test that is still
      // waiting for the box.
      ADD_FAILURE() << "a box nobody answered within " << milliseconds << " ms was closed: \""
                    << narrow(caption) << "\": \"" << narrow(text) << "\"";
      // Posted, not sent, so this thread does not block in the box's own handling of the answer.
      if (button == IDCLOSE)
        PostMessageW(seen, WM_CLOSE, 0, 0);
      else
        PostMessageW(seen, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(seen, button)));
      // Waits for the window to go, or the next poll could find the same box and report it again.
      // Clearing seen then gives a following box a clock of its own.
      WaitUntil([seen] { return !IsWindow(seen); });
      seen = nullptr;
    }
  });
}

UnansweredBoxWatch::~UnansweredBoxWatch() {
  stop_ = true;
  thread_.join();
}

void BoxAnswerer::Run() {
  while (!stop_) {
    BoxSearch s{processId_, nullptr};
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&s));
    if (s.found) {
      // The texts and the rectangle are read before the answer is posted, since the window may be
      // gone right after it.
      wchar_t text[4096] = {};
      wchar_t caption[256] = {};
      GetDlgItemTextW(s.found, 0xFFFF, text, 4096);
      GetWindowTextW(s.found, caption, 256);
      RECT rect{};
      GetWindowRect(s.found, &rect);
      // The notes are stored before count_ rises, so a caller whose WaitForBox has returned finds
      // the box's text in LastText.
      EnterCriticalSection(&lock_);
      text_ = text;
      texts_.push_back(text);
      caption_ = caption;
      rect_ = rect;
      LeaveCriticalSection(&lock_);
      // Counted before the answer, so that a command that waited for the box finds it counted.
      ++count_;
      PostMessageW(s.found, WM_COMMAND, MAKEWPARAM(button_, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(s.found, button_)));
      // Wait for it to go so it is not answered twice.
      const HWND box = s.found;
      // Hidden counts as gone because EndDialog hides a dialog before it is destroyed, and FindBox
      // skips hidden windows anyway.
      WaitUntil([box] { return !IsWindow(box) || !IsWindowVisible(box); });
    }
    Sleep(20);
  }
}

namespace {

// The title is borrowed from the caller and has to live as long as the EnumWindows call that uses
// it.
struct TitledSearch {
  DWORD pid;
  const std::wstring* title;
  HWND found;
};

BOOL CALLBACK FindTitledDialog(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<TitledSearch*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  // The title comes last because WindowText sends a message that can take up to two seconds; the
  // cheaper tests have ruled out other windows by then. The match is exact, including case.
  if (pid == s->pid && std::wcscmp(cls, L"#32770") == 0 && IsWindowVisible(w) &&
      WindowText(w) == *s->title) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

DialogDriver::DialogDriver(const std::wstring& title, std::function<void(HWND)> action)
    : title_(title), action_(std::move(action)) {
  thread_ = std::thread([this] {
    while (!stop_ && !done_) {
      TitledSearch s{GetCurrentProcessId(), &title_, nullptr};
      EnumWindows(FindTitledDialog, reinterpret_cast<LPARAM>(&s));
      if (s.found) {
        WaitForPostedMessages(s.found);  // its initialisation is over
        begun_ = true;
        action_(s.found);
        done_ = true;
      }
      Sleep(20);
    }
  });
}

bool DialogDriver::Done() const {
  return begun_ && WaitUntil([this] { return done_.load(); });
}

DialogDriver::~DialogDriver() {
  // If the action is running, the join waits for it to return; if no dialog has turned up, the
  // loop ends without running it.
  stop_ = true;
  thread_.join();
}

std::wstring WindowText(HWND window) {
  wchar_t buf[1024] = {};
  // The time limit keeps the caller from hanging on a window whose thread does not answer. At most
  // 1023 characters are returned.
  SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG,
                      2000, nullptr);
  return buf;
}

RECT ScreenRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

SIZE Client(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {r.right, r.bottom};
}

void Pump() {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Pumps before each test of the condition, so the effect of messages already waiting is seen on
// the first test, even with a limit of 0.
bool PumpUntil(const std::function<bool()>& condition, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    Pump();
    if (condition()) return true;
    if (GetTickCount() - start > milliseconds) return false;
    // Wakes when a message arrives, or after 10 ms at the latest, so that a condition changed by
    // another thread without a message is noticed too.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

// Tests the condition before the deadline, so it is tested at least once and a late success still
// counts. The window of the calling thread gets no posted messages meanwhile.
bool WaitUntil(const std::function<bool()>& condition, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (condition()) return true;
    if (GetTickCount() - start > milliseconds) return false;
    Sleep(5);
  }
}

namespace {

// The marker of WaitForPostedMessages and the last one that came through a hooked loop.
UINT MarkerMessage() {
  // A registered message has a number that does not clash with the program's own WM_USER or WM_APP
  // messages.
  static const UINT message = RegisterWindowMessageW(L"ScrapkeepTestMarker");
  return message;
}
// The highest marker number that has come through a hooked loop; it does not go down.
std::atomic<LONG> MarkerSeen{0};
// The number last given out, so that each wait has a marker of its own.
std::atomic<LONG> MarkerIssued{0};

// Runs on the thread that owns the hooked window. PM_REMOVE is required because a look with
// PM_NOREMOVE also calls the hook, while the message is still in the queue.
LRESULT CALLBACK WatchForMarker(int code, WPARAM removed, LPARAM lParam) {
  const auto* msg = reinterpret_cast<const MSG*>(lParam);
  if (code == HC_ACTION && removed == PM_REMOVE && msg->message == MarkerMessage()) {
    const LONG seen = static_cast<LONG>(msg->wParam);
    LONG was = MarkerSeen;
    // Keeps the maximum without a lock. With seen 5 and was 3, it stores 5; if another thread
    // stored 7 in between, the exchange fails, was becomes 7, and the loop ends with 7 kept.
    while (seen > was && !MarkerSeen.compare_exchange_weak(was, seen)) {
    }
  }
  return CallNextHookEx(nullptr, code, removed, lParam);
}

}  // namespace

bool WaitForPostedMessages(HWND window, DWORD milliseconds) {
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  if (thread == 0) return false;
  // On the window's own thread, waiting would block the very loop that has to take the marker, so
  // the messages are processed here instead.
  if (thread == GetCurrentThreadId()) {
    Pump();
    return true;
  }
  // The hook goes in before the marker is posted, or the marker could pass unseen. A null module
  // is allowed because the hooked thread and the procedure belong to this process.
  const HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, WatchForMarker, nullptr, thread);
  if (!hook) return false;
  // If an earlier call timed out on marker 4 and that marker arrives late, it does not satisfy
  // this call, which waits for 5.
  const LONG marker = ++MarkerIssued;
  bool through = PostMessageW(window, MarkerMessage(), static_cast<WPARAM>(marker), 0) &&
                 WaitUntil([marker] { return MarkerSeen >= marker; }, milliseconds);
  UnhookWindowsHookEx(hook);
  return through;
}

// After a true result the caller has to call CloseClipboard on the same thread.
bool OpenClipboardPatiently(HWND owner, DWORD milliseconds) {
  return WaitUntil([owner] { return OpenClipboard(owner) != FALSE; }, milliseconds);
}

void SetClipboardTextAsOther(const std::wstring& text, const wchar_t* mark) {
  if (!OpenClipboardPatiently()) {
    ADD_FAILURE() << "the clipboard stayed held by another program";
    return;
  }
  EmptyClipboard();
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
  std::memcpy(GlobalLock(mem), text.c_str(), bytes);
  GlobalUnlock(mem);
  SetClipboardData(CF_UNICODETEXT, mem);
  if (mark) SetClipboardData(RegisterClipboardFormatW(mark), GlobalAlloc(GMEM_MOVEABLE, 1));
  CloseClipboard();
}

std::wstring TestExeFolder() {
  wchar_t buf[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, buf, MAX_PATH);
  std::wstring p = buf;
  // Keeps the last backslash: in "C:\t\a.exe" it is at index 4, so the first 5 characters,
  // "C:\t\", remain.
  return p.substr(0, p.find_last_of(L'\\') + 1);
}

ClipboardHolder::ClipboardHolder()
    : request_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      answered_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  // One thread both opens and closes the clipboard, as Windows ties an open clipboard to the
  // thread that opened it. Both events reset themselves, so one request gives one pass and one
  // answer.
  thread_ = std::thread([this] {
    // A window of its own, as another program's: the clipboard is then held against others.
    HWND own =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    for (;;) {
      WaitForSingleObject(request_, INFINITE);
      // Read once, so that the whole pass acts on the same request. Asking for the state already
      // in force changes nothing and is still answered.
      const int wanted = wanted_;
      if (wanted == 1 && !holding_) {
        holding_ = OpenClipboardPatiently(own);
      } else if (wanted != 1 && holding_) {
        CloseClipboard();
        holding_ = false;
      }
      SetEvent(answered_);
      if (wanted == 3) break;
    }
    DestroyWindow(own);
  });
}

ClipboardHolder::~ClipboardHolder() {
  // As 3 is not 1, the thread closes a clipboard it still holds before it leaves its loop. The
  // event handles are closed after the join, when nothing waits on them.
  wanted_ = 3;
  SetEvent(request_);
  thread_.join();
  CloseHandle(request_);
  CloseHandle(answered_);
}

bool ClipboardHolder::Ask(bool hold) {
  // Stored before the event is set, because the thread reads it as soon as it wakes.
  wanted_ = hold ? 1 : 2;
  SetEvent(request_);
  WaitForSingleObject(answered_, INFINITE);  // bounded by the patient open
  return holding_ == hold;
}

bool ClipboardHolder::Hold() {
  return Ask(true);
}

void ClipboardHolder::Release() {
  Ask(false);
}

// The executable's import address slot of a function of a system DLL, or null.
void** ImportSlot(const char* dll, const char* function) {
  // A module handle is the address where the image is loaded, and the offsets in its headers count
  // from there.
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return nullptr;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name;
       ++d) {
    // DLL names are compared without regard to case, since their spelling in the import table
    // varies.
    if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), dll) != 0) continue;
    auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    // The loader overwrites the slots with addresses, so the names are read from the parallel
    // OriginalFirstThunk table. Both pointers advance together, which keeps each name beside its
    // slot.
    const auto* name = reinterpret_cast<const IMAGE_THUNK_DATA*>(
        base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
    for (; name->u1.AddressOfData; ++name, ++slot) {
      // An import by ordinal has no name to compare.
      if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
        return reinterpret_cast<void**>(&slot->u1.Function);
    }
  }
  return nullptr;
}

// Import slots can lie in read-only memory, so the page is made writable for the one store and
// then gets its former protection back.
void WriteSlot(void** slot, void* value) {
  DWORD old = 0;
  VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old);
  *slot = value;
  VirtualProtect(slot, sizeof(void*), old, &old);
}

OpenClipboardWatch::OpenClipboardWatch(std::function<void()> afterFailure, DWORD thread)
    : thread_(thread ? thread : GetCurrentThreadId()), afterFailure_(std::move(afterFailure)) {
  if (current_) return;  // one at a time
  slot_ = ImportSlot("user32.dll", "OpenClipboard");
  if (!slot_) return;
  original_ = *slot_;  // the platform's own, which stays valid
  current_ = this;
  WriteSlot(slot_, reinterpret_cast<void*>(&Watched));
}

OpenClipboardWatch::~OpenClipboardWatch() {
  if (!slot_) return;
  // The slot is restored before current_ is cleared. original_ keeps its value, so a call already
  // inside Watched can still be passed on.
  WriteSlot(slot_, original_);
  current_ = nullptr;
}

BOOL WINAPI OpenClipboardWatch::Watched(HWND owner) {
  // Goes through the saved address; a call by way of the import would lead back here. Calls from
  // other threads are passed on but not counted.
  const BOOL opened = reinterpret_cast<BOOL(WINAPI*)(HWND)>(original_.load())(owner);
  OpenClipboardWatch* self = current_;
  if (!opened && self && GetCurrentThreadId() == self->thread_) {
    // The callback may change the thread's last error, so the one from the failed attempt is put
    // back for the caller.
    const DWORD error = GetLastError();
    ++self->failures_;
    if (self->afterFailure_) self->afterFailure_();
    SetLastError(error);
  }
  return opened;
}

}  // namespace testsupport

#include "capture/clipboard_reader.h"
#include "history/history_store.h"
#include "mainwindow/main_window.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "settings/settings_file.h"
#include "view/history_list.h"

namespace testsupport {

void UseEmptyStoreIn(const TempDir& dir, int backupCount) {
  scrapkeep::SetExeFolderForTesting(dir.Path());
  scrapkeep::ClearSettings();
  scrapkeep::SetText(scrapkeep::Settings.HistoryFile, dir.File(L"history.txt"));
  scrapkeep::Settings.BackupCount = backupCount;
  scrapkeep::History.Clear();
  scrapkeep::HistoryFileUnread = false;
}

void SetRowState(int row, UINT state, UINT mask) {
  LVITEMW item{};
  item.stateMask = mask;
  item.state = state;
  SendMessageW(scrapkeep::ListView, LVM_SETITEMSTATE, static_cast<WPARAM>(row - 1),
               reinterpret_cast<LPARAM>(&item));
}

int Column(int i) {
  return static_cast<int>(SendMessageW(scrapkeep::ListView, LVM_GETCOLUMNWIDTH, i, 0));
}

MainWindowFixture::MainWindowFixture(const std::string& iniLines, const std::string& history,
                                     bool start) {
  scrapkeep::SetExeFolderForTesting(dir_.Path());
  std::string ini = "[All]\r\n";
  // The given lines follow "[All]", so they belong to that section until they open another. The
  // default is left out when they name AutoCapture, so the key is not written twice.
  if (iniLines.find("AutoCapture=") == std::string::npos) ini += "AutoCapture=0\r\n";
  ini += iniLines;
  WriteBytes(IniFile(), ini);
  if (!history.empty()) WriteBytes(HistoryFile(), history);
  // Clears what an earlier test in the same process left in memory, before the window can use it.
  scrapkeep::ClearSettings();
  scrapkeep::History.Clear();
  if (start) Start();
}

void MainWindowFixture::Start() {
  scrapkeep::CreateMainWindow();
  scrapkeep::StartMainWindow();
  open_ = true;
  Pump();
}

void MainWindowFixture::Close() {
  // The test may have closed the window itself, so the handle is checked first. open_ makes a
  // second Close, such as the destructor's, do no more than pump.
  if (open_ && scrapkeep::MainDialog && IsWindow(scrapkeep::MainDialog))
    SendMessageW(scrapkeep::MainDialog, WM_CLOSE, 0, 0);
  open_ = false;
  Pump();
}

MainWindowFixture::~MainWindowFixture() {
  Close();
  scrapkeep::MainDialog = nullptr;
  scrapkeep::ListView = nullptr;
  scrapkeep::StatusBar = nullptr;
  scrapkeep::SetExeFolderForTesting(L"");
  scrapkeep::SetTextCodePage(0);  // a code page set by the window's settings ends with it
}

void MainWindowFixture::Command(int id) {
  // Sent, so the command has been handled on return; the pump then processes what it posted.
  SendMessageW(scrapkeep::MainDialog, WM_COMMAND, MAKEWPARAM(id, 0), 0);
  Pump();
}

std::vector<std::wstring> MainWindowFixture::Rows() const {
  std::vector<std::wstring> rows;
  const int n = scrapkeep::RowCount();
  // Rows and columns are counted from 1 here.
  for (int r = 1; r <= n; ++r)
    rows.push_back(scrapkeep::CellText(r, 1) + L"|" + scrapkeep::CellText(r, 2) + L"|" +
                   scrapkeep::CellText(r, 3) + L"|" + scrapkeep::CellText(r, 4));
  return rows;
}

namespace {

// Whether a message other than a paint or a timer's is waiting: those two come again and again
// while a window is drawn or a timer runs, and say nothing of work left.
bool WorkWaiting() {
  constexpr UINT WmSysTimer = 0x0118;  // the caret's blink, among others
  MSG msg{};
  // PeekMessageW takes one continuous range of numbers, so leaving some out needs several calls.
  // PM_NOREMOVE leaves what is found for Pump.
  return PeekMessageW(&msg, nullptr, 0, WM_PAINT - 1, PM_NOREMOVE) ||
         PeekMessageW(&msg, nullptr, WM_PAINT + 1, WM_TIMER - 1, PM_NOREMOVE) ||
         PeekMessageW(&msg, nullptr, WmSysTimer + 1, 0xFFFFFFFF, PM_NOREMOVE);
}

}  // namespace

std::vector<std::uint32_t> WindowPixels(HWND window, HWND other) {
  RECT r{}, o{};
  GetWindowRect(window, &r);
  if (other) GetWindowRect(other, &o);
  const int w = r.right - r.left, h = r.bottom - r.top;
  std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  const HDC screen = GetWindowDC(window);
  const HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY);
  GdiFlush();
  if (bits) std::copy_n(static_cast<const std::uint32_t*>(bits), out.size(), out.begin());
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, screen);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (PtInRect(&o, POINT{r.left + x, r.top + y}))
        out[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
            static_cast<std::size_t>(x)] = 0;
  return out;
}

void Settle() {
  // Bounded, in case a window keeps posting to itself: then the test fails on what it finds.
  const DWORD start = GetTickCount();
  do {
    // The clipboard's reader thread hands each change it read to the window as a message.
    scrapkeep::WaitForClipboardReader(PatientMs);
    Pump();
    scrapkeep::WaitForHistoryWrites();
  } while (WorkWaiting() && GetTickCount() - start < PatientMs);
}

std::wstring MainWindowFixture::Status() const {
  wchar_t buf[512] = {};
  SendMessageW(scrapkeep::StatusBar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(buf));
  return buf;
}

std::string HistoryBytes(const std::vector<std::string>& contents, const std::string& stamp) {
  std::string out;
  // With the default stamp of 20 characters the separator line is 9 + 20 + 66 = 95 long. No
  // contents give an empty string, for which MainWindowFixture writes no history file.
  for (const auto& c : contents) out += "\r\n-.-.-.-. " + stamp + std::string(66, '-') + "\r\n" + c;
  return out;
}

std::vector<std::wstring> HistoryElements() {
  std::vector<std::wstring> out;
  // Index 0 is the preamble, so the bound is inclusive: two records give three elements.
  for (int i = 0; i <= scrapkeep::RecordCount(); ++i) out.push_back(scrapkeep::RecordText(i));
  return out;
}

void SetHistory(const std::vector<std::wstring>& elements) {
  // Element 0 becomes the preamble and the rest are appended as records, matching the order
  // HistoryElements returns. An empty list gives a history built from no text.
  scrapkeep::History = scrapkeep::HistoryBuffer::FromFile(
      elements.empty() ? "" : scrapkeep::AnsiFromWide(elements[0]));
  for (std::size_t i = 1; i < elements.size(); ++i) AppendRecord(elements[i]);
}

void AppendRecord(const std::wstring& record) {
  scrapkeep::History.Append(scrapkeep::AnsiFromWide(record));
}

}  // namespace testsupport
