#include "capture/clipboard_reader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "app/main_handles.h"
#include "capture/clipboard_text.h"
#include "capture/ignored_programs.h"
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
// A state read while the window has nothing of the reader's to do is handed on this long after
// it was queued, unless another copy follows within that time: such copies, in quick
// succession, are handed on together once they have paused for the second time. A state read
// while the window still handles the last hand-over begins a burst of copies that come at about
// the pace of the window's work: it is handed on once the copies have paused for the third
// time, so that such a burst costs the window a hand-over in a quarter of a second, not one a
// copy. Either burst is handed on when its first waiting state has waited the longest. Each
// hand-over makes the window's thread rebuild its list, paint and start a save; the Wine server
// serves every thread of the prefix in turn, and those hundreds of calls, made while copies
// follow each other, would delay the reader's next read past the next copy.
constexpr DWORD HandOnFirstMs = 4;
constexpr DWORD HandOnPauseMs = 15;
constexpr DWORD HandOnPaceMs = 60;
constexpr DWORD HandOnLongestMs = 250;

std::mutex QueueLock;
std::deque<ClipboardState> Queue;
std::atomic<unsigned long> StatesRead{0};
std::atomic<bool> LostForMemory{false};  // a state found no room in the queue
std::function<void()> ReadPause;         // tests: runs on the reader before each read
std::function<void()> AfterHold;         // tests: runs once a state's hold has ended

std::thread ReaderThread;
// Written by the reader before it signals that it started.
HWND ReaderWindow = nullptr;
DWORD ReaderThreadId = 0;
HWND NotifyWindow = nullptr;
UINT NotifyMessage = 0;
DWORD LastSequenceRead = 0;  // the reader's own
// The reader's own: whether a post to the window is due, and whether copies follow each other.
bool HandOnDue = false;
bool InABurst = false;
bool AtTheWindowsPace = false;  // the burst began while the window handled the last hand-over
// Set by each hand-over, cleared once the window has shown what it took.
std::atomic<bool> WindowTaking{false};
// Timed to the millisecond: under Wine, GetTickCount moves in steps of 16 ms.
using Clock = std::chrono::steady_clock;
Clock::time_point FirstWaiting;  // when the oldest state not yet handed on was queued
Clock::time_point LastQueued;

// The reader's own: the last owner asked about, and whether it was the X bridge. The owner of a
// burst of copies is one window, asked once.
HWND LastOwnerAsked = nullptr;
bool LastOwnerWasXBridge = false;

bool OwnedByTheXBridge(HWND owner) {
  if (!owner) return false;
  if (owner != LastOwnerAsked) {
    wchar_t name[64] = {};
    LastOwnerWasXBridge =
        GetClassNameW(owner, name, 64) > 0 && lstrcmpW(name, L"__wine_clipboard_manager") == 0;
    LastOwnerAsked = owner;
  }
  return LastOwnerWasXBridge;
}

void HandOn() {
  WindowTaking = true;
  PostMessageW(NotifyWindow, NotifyMessage, 0, 0);
}

// On the reader's thread: the hand-over of the states queued meanwhile is due once the copies
// have paused; a state that finds none due makes one due.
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
    if (first) HandOn();
    return;
  }
  LastQueued = Clock::now();
  if (HandOnDue) {
    InABurst = true;
    return;
  }
  if (!first) return;  // a message is already on its way to the window
  HandOnDue = true;
  InABurst = AtTheWindowsPace = WindowTaking;
  FirstWaiting = LastQueued;
}

// How long until the due hand-over is made: 0 when it is due now, INFINITE when none is due.
DWORD HandOnWait() {
  if (!HandOnDue) return INFINITE;
  const Clock::time_point now = Clock::now();
  const auto left = [now](Clock::time_point since, DWORD limit) -> DWORD {
    const auto passed = std::chrono::duration_cast<std::chrono::microseconds>(now - since).count();
    const long long rest = static_cast<long long>(limit) * 1000 - passed;
    // Rounded up: a wait woken early would find the hand-over not yet due.
    return rest <= 0 ? 0 : static_cast<DWORD>((rest + 999) / 1000);
  };
  if (!InABurst) return left(FirstWaiting, HandOnFirstMs);
  return std::min(left(LastQueued, AtTheWindowsPace ? HandOnPaceMs : HandOnPauseMs),
                  left(FirstWaiting, HandOnLongestMs));
}

// Makes the due hand-over now, if one is due.
void HandOnDueStates() {
  if (!HandOnDue) return;
  HandOnDue = false;
  InABurst = AtTheWindowsPace = false;
  HandOn();
}

// Whether a later change is already announced to the reader: the state it tries to read is
// gone, and the next read takes its successor.
bool LaterChangeAnnounced() {
  MSG msg;
  return PeekMessageW(&msg, nullptr, WM_CLIPBOARDUPDATE, WM_CLIPBOARDUPDATE, PM_NOREMOVE) != 0;
}

// Runs a test's step, set under the queue's lock, on the reader's thread.
void RunTestStep(const std::function<void()>& set) {
  std::function<void()> step;
  {
    const std::lock_guard<std::mutex> lock(QueueLock);
    step = set;
  }
  if (step) step();
}

// Opens the clipboard for the reader. A program that has just changed the clipboard may still
// hold it: the reader tries again until the limit, or gives up (false) when a later change is
// announced, since the state it came to read is gone then. `clipboard` is left closed when the
// clipboard stayed held.
bool OpenForRead(std::optional<ClipboardOpen>& clipboard, HWND reader, bool joining) {
  for (const DWORD start = GetTickCount();;) {
    clipboard.emplace(reader);
    if (clipboard->IsOpen() || GetTickCount() - start >= OpenLimitMs) return true;
    clipboard.reset();
    // Woken early by a message, which may be the announcement of a later change.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, OpenStepMs, QS_POSTMESSAGE);
    if (!joining && LaterChangeAnnounced()) return false;
  }
}

enum class Read { Done, AlreadyRead, Gone };

// Reads one state with the clipboard held for what belongs to the state alone: its sequence
// number, owner, marks and text, asked as soon as the change is announced. `OpenClipboard` comes
// first, so that the next copy rarely finds the clipboard held (a program that finds it held
// waits a while, and its next copy then follows at once); the check of the owner against the
// programs to ignore is made once it is let go.
Read ReadState(HWND reader, bool joining, ClipboardState& state) {
  std::optional<ClipboardOpen> clipboard;
  if (!OpenForRead(clipboard, reader, joining)) return Read::Gone;
  if (!clipboard->IsOpen()) return Read::Done;
  state.opened = true;
  state.sequence = GetClipboardSequenceNumber();
  if (!joining && state.sequence == LastSequenceRead) return Read::AlreadyRead;
  state.owner = GetClipboardOwner();
  std::wstring text;
  const bool hasText = !ClipboardContentExcluded() && ReadHeldTextOnly(text);
  clipboard.reset();
  RunTestStep(AfterHold);
  if (hasText && !OwnerIgnored(state.owner)) {
    state.hasText = true;
    state.text = std::move(text);
  }
  return Read::Done;
}

// Reads the clipboard's state and queues it: its sequence number, owner and text belong to one
// state. A state already read (a second notification of one change) is left.
void ReadAndQueue(HWND reader, bool joining) {
  ClipboardState state;
  state.joining = joining;
  RunTestStep(ReadPause);
  try {
    state.stamp = CurrentStamp();
    state.tick = GetTickCount();
    const Read read = ReadState(reader, joining, state);
    if (read == Read::AlreadyRead || read == Read::Gone) return;
    if (state.opened) LastSequenceRead = state.sequence;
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
      ReadAndQueue(window, false);
      return 0;
    case WM_ReaderMarker:
      // Whoever waits for the reader sees what it read handed on.
      HandOnDueStates();
      SetEvent(reinterpret_cast<HANDLE>(wParam));
      return 0;
    case WM_CLOSE:
      HandOnDueStates();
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
  ReadAndQueue(window, true);
  SetEvent(started);
  // The messages, and the hand-over when it falls due: a wait to the millisecond, with no
  // timer to set at the Wine server for each burst.
  for (;;) {
    const DWORD wait = HandOnWait();
    if (wait != 0) MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return;
      DispatchMessageW(&msg);
    }
    if (HandOnWait() == 0) HandOnDueStates();
  }
}

}  // namespace

bool StartClipboardReader(HWND notify, UINT message) {
  if (ReaderThread.joinable()) return true;
  NotifyWindow = notify;
  NotifyMessage = message;
  LastSequenceRead = 0;
  LastOwnerAsked = nullptr;
  HandOnDue = false;
  InABurst = AtTheWindowsPace = false;
  WindowTaking = false;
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

void ClipboardStatesShown() {
  WindowTaking = false;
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

void SetClipboardAfterHoldForTesting(std::function<void()> step) {
  const std::lock_guard<std::mutex> lock(QueueLock);
  AfterHold = std::move(step);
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
