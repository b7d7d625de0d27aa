#include "capture/clipboard_reader.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "app/main_handles.h"
#include "capture/clipboard_text.h"
#include "history/history_store.h"
#include "platform/handles.h"

namespace scrapkeep {

namespace {

constexpr wchar_t ReaderClass[] = L"ScrapkeepClipboardReader";
// Posted to the reader behind the notifications it has yet to handle; wParam is an event to set.
constexpr UINT WM_ReaderMarker = WM_APP + 1;
// A program that has just changed the clipboard may still hold it for a moment: the reader
// tries again in steps of a millisecond, up to the limit, and gives up as soon as a later
// change is announced. It does not try again at once: every attempt is a request to the Wine
// server, and a stream of them delays the program that holds the clipboard.
constexpr DWORD OpenStepMs = 1;
constexpr DWORD OpenLimitMs = 400;
// Copies in quick succession are handed on together: a state queued within this time of the
// last hand-over waits until the copies have paused this long, or the first waiting state
// has waited the longest. Each hand-over makes the window's thread rebuild its list, paint and
// start a save, and those calls to the Wine server, which serves every thread in turn, would
// otherwise delay the reader's next read past the next copy.
constexpr DWORD HandOnPauseMs = 15;
constexpr DWORD HandOnLongestMs = 250;
constexpr UINT_PTR HandOnTimer = 1;

std::mutex QueueLock;
std::deque<ClipboardState> Queue;
std::atomic<unsigned long> StatesRead{0};
std::atomic<bool> LostForMemory{false};  // a state found no room in the queue
std::function<void()> ReadPause;         // tests: runs on the reader before each read

std::thread ReaderThread;
// Written by the reader before it signals that it started.
HWND ReaderWindow = nullptr;
DWORD ReaderThreadId = 0;
HWND NotifyWindow = nullptr;
UINT NotifyMessage = 0;
DWORD LastSequenceRead = 0;  // the reader's own
// The reader's own: when it last posted to the window, and whether a later post is due.
DWORD LastHandOn = 0;
bool HandOnDue = false;
DWORD FirstWaiting = 0;  // when the oldest state not yet handed on was queued
DWORD LastQueued = 0;

bool OwnedByTheXBridge(HWND owner) {
  wchar_t name[64] = {};
  return owner && GetClassNameW(owner, name, 64) > 0 &&
         lstrcmpW(name, L"__wine_clipboard_manager") == 0;
}

void HandOn() {
  LastHandOn = GetTickCount();
  PostMessageW(NotifyWindow, NotifyMessage, 0, 0);
}

// On the reader's thread: the window is told at once of a state queued after a quiet while,
// and of those queued during a burst when the pause after the last hand-over ends.
void Queued(ClipboardState&& state, bool onReader = true) {
  bool first = false;
  try {
    const std::lock_guard<std::mutex> lock(QueueLock);
    first = Queue.empty();
    Queue.push_back(std::move(state));
  } catch (const std::bad_alloc&) {
    LostForMemory = true;
    first = true;
  }
  ++StatesRead;
  // The window takes every state queued when it handles the message: one waiting is enough.
  if (!onReader) {
    if (first) PostMessageW(NotifyWindow, NotifyMessage, 0, 0);
    return;
  }
  LastQueued = GetTickCount();
  if (!first || HandOnDue) return;
  FirstWaiting = LastQueued;
  const DWORD since = LastQueued - LastHandOn;
  if (since >= HandOnPauseMs || !ReaderWindow ||
      !SetTimer(ReaderWindow, HandOnTimer, HandOnPauseMs - since, nullptr)) {
    HandOn();
    return;
  }
  HandOnDue = true;
}

// The end of the pause after a hand-over: the states queued meanwhile are handed on, unless the
// copies go on and the oldest has not waited the longest (`now`: the timer's, else at once).
void HandOnDueStates(HWND reader, bool now = true) {
  if (!now && HandOnDue) {
    const DWORD t = GetTickCount();
    const DWORD quiet = t - LastQueued;
    if (quiet < HandOnPauseMs && t - FirstWaiting < HandOnLongestMs &&
        SetTimer(reader, HandOnTimer, HandOnPauseMs - quiet, nullptr))
      return;
  }
  KillTimer(reader, HandOnTimer);
  if (!HandOnDue) return;
  HandOnDue = false;
  HandOn();
}

// Whether a later change is already announced to the reader: the state it tries to read is
// gone, and the next read takes its successor.
bool LaterChangeAnnounced() {
  MSG msg;
  return PeekMessageW(&msg, nullptr, WM_CLIPBOARDUPDATE, WM_CLIPBOARDUPDATE, PM_NOREMOVE) != 0;
}

// Reads the clipboard's state while holding it, so that its sequence number, owner and text
// belong to one state. A state already read (a second notification of one change) is left.
// The clipboard is held only for what must be read from it, so the next change comes soon.
void ReadState(HWND reader, bool joining) {
  ClipboardState state;
  state.joining = joining;
  std::function<void()> pause;
  {
    const std::lock_guard<std::mutex> lock(QueueLock);
    pause = ReadPause;
  }
  if (pause) pause();
  try {
    state.stamp = CurrentStamp();
    state.tick = GetTickCount();
    {
      std::optional<ClipboardOpen> clipboard;
      for (const DWORD start = GetTickCount();;) {
        clipboard.emplace(reader);
        const DWORD waited = GetTickCount() - start;
        if (clipboard->IsOpen() || waited >= OpenLimitMs) break;
        clipboard.reset();
        // Woken early by a message, which may be the announcement of a later change.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, OpenStepMs, QS_POSTMESSAGE);
        if (!joining && LaterChangeAnnounced()) return;
      }
      if (clipboard->IsOpen()) {
        state.opened = true;
        state.sequence = GetClipboardSequenceNumber();
        if (!joining && state.sequence == LastSequenceRead) return;
        LastSequenceRead = state.sequence;
        state.owner = GetClipboardOwner();
        state.hasText = ReadHeldClipboardText(state.text, state.owner);
      }
    }
    state.ownerIsXBridge = OwnedByTheXBridge(state.owner);
  } catch (const std::bad_alloc&) {
    // Reported on the window's thread, in its turn.
    state.text = std::wstring();
    state.hasText = false;
    state.outOfMemory = true;
  }
  Queued(std::move(state));
}

LRESULT CALLBACK ReaderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLIPBOARDUPDATE:
      ReadState(window, false);
      return 0;
    case WM_TIMER:
      if (wParam == HandOnTimer) HandOnDueStates(window, false);
      return 0;
    case WM_ReaderMarker:
      // Whoever waits for the reader sees what it read handed on.
      HandOnDueStates(window);
      SetEvent(reinterpret_cast<HANDLE>(wParam));
      return 0;
    case WM_CLOSE:
      HandOnDueStates(window);
      RemoveClipboardFormatListener(window);
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void RunReader(HANDLE started, bool* listening) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ReaderProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = ReaderClass;
  RegisterClassW(&wc);  // fails harmlessly when a reader of an earlier join registered it
  const HWND window = CreateWindowExW(0, ReaderClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      wc.hInstance, nullptr);
  *listening = window && AddClipboardFormatListener(window);
  if (!*listening) {
    if (window) DestroyWindow(window);
    SetEvent(started);
    return;
  }
  ReaderWindow = window;
  ReaderThreadId = GetCurrentThreadId();
  // Listening first: a change from now on is announced after the state read here.
  ReadState(window, true);
  SetEvent(started);
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
}

}  // namespace

bool StartClipboardReader(HWND notify, UINT message) {
  if (ReaderThread.joinable()) return true;
  NotifyWindow = notify;
  NotifyMessage = message;
  LastSequenceRead = 0;
  LastHandOn = GetTickCount() - HandOnPauseMs;
  HandOnDue = false;
  ReaderWindow = nullptr;
  const HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!started) return false;
  bool listening = false;
  ReaderThread = std::thread(RunReader, started, &listening);
  WaitForSingleObject(started, INFINITE);
  CloseHandle(started);
  if (!listening) {
    ReaderThread.join();
    return false;
  }
  return true;
}

void StopClipboardReader() {
  if (!ReaderThread.joinable()) return;
  PostMessageW(ReaderWindow, WM_CLOSE, 0, 0);
  ReaderThread.join();
  ReaderWindow = nullptr;
}

bool WaitForClipboardReader(DWORD milliseconds) {
  if (!ReaderThread.joinable()) return true;
  const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!done) return false;
  bool handled = PostMessageW(ReaderWindow, WM_ReaderMarker, reinterpret_cast<WPARAM>(done), 0) &&
                 WaitForSingleObject(done, milliseconds) == WAIT_OBJECT_0;
  // The event is the reader's to set until it has taken the marker: left open when it has not.
  if (handled) CloseHandle(done);
  return handled;
}

bool ClipboardReaderRunning() {
  return ReaderThread.joinable();
}

bool TakeLostForMemory() {
  return LostForMemory.exchange(false);
}

bool TakeClipboardState(ClipboardState& state) {
  const std::lock_guard<std::mutex> lock(QueueLock);
  if (Queue.empty()) return false;
  state = std::move(Queue.front());
  Queue.pop_front();
  return true;
}

unsigned long ClipboardStatesReadForTesting() {
  return StatesRead;
}

void SetClipboardReadPauseForTesting(std::function<void()> pause) {
  const std::lock_guard<std::mutex> lock(QueueLock);
  ReadPause = std::move(pause);
}

DWORD ClipboardReaderThreadForTesting() {
  return ReaderThread.joinable() ? ReaderThreadId : 0;
}

void QueueClipboardStateForTesting(ClipboardState state) {
  if (!ReaderThread.joinable()) {
    NotifyWindow = MainDialog;
    NotifyMessage = WM_ClipboardRead;
  }
  Queued(std::move(state), false);
}

}  // namespace scrapkeep
