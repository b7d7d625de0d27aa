// A thread of its own that reads each clipboard state as soon as the change is announced, so
// that copies in quick succession are each read while the window's thread is busy. It hands
// the states on, in the order read, to the window's thread through a queue and a message.
#pragma once

#include <functional>
#include <string>

#include "platform/win.h"

namespace scrapkeep {

// One clipboard state as the reader found it: its number, owner and text belong to one state.
struct ClipboardState {
  bool opened = false;   // false: the clipboard stayed held by another program
  bool joining = false;  // what the clipboard held when the reader started
  bool outOfMemory = false;
  DWORD sequence = 0;  // 0 when the clipboard could not be opened
  HWND owner = nullptr;
  bool ownerIsXBridge = false;
  bool hasText = false;  // a text is present and its owner did not exclude it
  std::wstring text;
  std::wstring stamp;  // the local time of the read, as a record's stamp
  DWORD tick = 0;
};

// Starts the reader thread, which listens to clipboard changes and posts `message` to `notify`
// after each state it queues. Returns once the reader has queued what the clipboard holds now
// (marked joining); false, with no thread left, when it could not listen.
bool StartClipboardReader(HWND notify, UINT message);
// Stops listening and ends the thread; the states read before stay queued.
void StopClipboardReader();
bool ClipboardReaderRunning();
// The window has handled a hand-over: captured what it took and shown it. A state read while
// it had not waits for the copies to pause.
void ClipboardStatesShown();
// Returns once the reader has handled every notification that reached it before the call, and
// posted what it read; false when the time ran out. True at once when no reader runs.
bool WaitForClipboardReader(DWORD milliseconds);
// The oldest queued state, removed; false when none is queued.
bool TakeClipboardState(ClipboardState& state);

// Whether a state was read but found no room in the queue since the last call.
bool TakeLostForMemory();

// Tests: how many clipboard states the reader has queued since the program started.
unsigned long ClipboardStatesReadForTesting();
// Tests: runs `pause` on the reader's thread before each read of the clipboard.
void SetClipboardReadPauseForTesting(std::function<void()> pause);
// Tests: runs `step` on the reader's thread once it has read a state and let the clipboard go.
void SetClipboardAfterHoldForTesting(std::function<void()> step);
// Tests: the reader's thread id, 0 when none runs.
DWORD ClipboardReaderThreadForTesting();
// Tests: queues a state as if the reader had read it, and posts its message.
void QueueClipboardStateForTesting(ClipboardState state);

}  // namespace scrapkeep
