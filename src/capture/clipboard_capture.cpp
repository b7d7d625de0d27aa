#include "capture/clipboard_capture.h"

#include <array>
#include <cstdint>
#include <new>
#include <string>

#include "app/main_handles.h"
#include "app/trace.h"
#include "capture/clipboard_reader.h"
#include "capture/clipboard_text.h"
#include "history/history_store.h"
#include "platform/error_report.h"
#include "platform/error_text.h"

namespace scrapkeep {

bool IgnoreClipboardChange = false;

namespace {

bool Listening = false;

// The clipboard states already handled, and those that the program's own writes produced.
// Notifications are posted after a write has ended, so the program's own writes are told by
// the sequence number they left, not by a flag that is already down again.
DWORD LastHandledSequence = 0;
std::array<DWORD, 16> OwnSequences{};
std::size_t OwnNext = 0;

// The last change that was captured: who owned the clipboard, its text and when. Wine's bridge
// to the X clipboard can report one copy by an X program as two changes a few milliseconds
// apart, with the same owner and the same text; the second of those is the same copy. The
// bridge owns the clipboard through a window of its own class; a program that sets the same
// text twice makes two changes, and each is captured.
struct SeenChange {
  HWND owner = nullptr;
  std::size_t length = 0;
  std::uint64_t hash = 0;  // of the text, which may be large: it is not kept
  DWORD tick = 0;
  bool valid = false;
};
SeenChange LastChange;
constexpr DWORD SameCopyWindowMs = 100;

std::uint64_t TextHash(const std::wstring& text) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (wchar_t c : text) h = (h ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
  return h;
}

// Compares the change with the last one captured and keeps it as the last one.
bool RepeatsTheLastChange(const ClipboardState& state) {
  if (!state.ownerIsXBridge) {
    LastChange = SeenChange{};
    return false;
  }
  SeenChange now;
  now.owner = state.owner;
  now.tick = state.tick;
  now.valid = state.hasText;
  now.length = state.text.size();
  now.hash = TextHash(state.text);
  const bool repeat = LastChange.valid && now.valid && now.owner == LastChange.owner &&
                      now.length == LastChange.length && now.hash == LastChange.hash &&
                      now.tick - LastChange.tick < SameCopyWindowMs;
  LastChange = now;
  return repeat;
}

bool IsOwnSequence(DWORD seq) {
  for (DWORD s : OwnSequences)
    if (s != 0 && s == seq) return true;
  return false;
}

}  // namespace

bool AppendCapture() {
  Trace("APPENDCAPTURE");
  try {
    std::wstring clip;
    if (!ReadClipboardText(clip)) return false;
    return AppendCapturedText(std::move(clip), CurrentStamp());
  } catch (const std::bad_alloc&) {
    ReportError(ErrOutOfMemory, "AppendCapture");
  }
  return false;
}

void NoteOwnClipboardWrite() {
  OwnSequences[OwnNext] = GetClipboardSequenceNumber();
  OwnNext = (OwnNext + 1) % OwnSequences.size();
}

namespace {

// Whether a state read by the reader is a change to capture: not one handled already, not
// the program's own write, not the X bridge's second report of one copy.
bool IsChangeToCapture(const ClipboardState& state) {
  if (state.joining) {
    // Joining offers what the clipboard holds now, as a new member of the chain is told at once.
    LastHandledSequence = state.sequence;
    return true;
  }
  if (state.sequence != 0) {
    if (state.sequence == LastHandledSequence) return false;
    LastHandledSequence = state.sequence;
    // Only the program's own writes are left out, told by the states they left. The flag is
    // no test: a write that finds the clipboard held opens the error report, whose message
    // loop handles other programs' changes while the flag is still up.
    if (IsOwnSequence(state.sequence)) return false;
  }
  return !RepeatsTheLastChange(state);
}

// Captures the states the reader has queued, oldest first, then hands the history to the
// writer once. States are taken one at a time, so that a box opened on the way, whose message
// loop comes back here, goes on in the same order.
Captures CaptureQueuedStates() {
  if (TakeLostForMemory()) ReportError(ErrOutOfMemory, "AppendCapture");
  Captures done;
  ClipboardState state;
  while (TakeClipboardState(state)) {
    Trace("WM_DrawClipBoard");
    if (state.outOfMemory) {
      ReportError(ErrOutOfMemory, "AppendCapture");
      done.changed = true;
      continue;
    }
    if (!IsChangeToCapture(state)) continue;
    done.changed = true;
    // The one place where a captured text is accepted: a rule on who copied it (state.owner,
    // the clipboard's owner when it was read) belongs here.
    Trace("APPENDCAPTURE");
    if (state.hasText && AppendCapturedText(std::move(state.text), state.stamp))
      done.emptied = true;
  }
  // The writer starts on the history as it now stands while the list follows.
  if (done.changed) SaveHistoryLater();
  return done;
}

}  // namespace

Captures JoinClipboardChain() {
  if (!Listening) {
    Listening = StartClipboardReader(MainDialog, WM_ClipboardRead);
    // The reader has queued what the clipboard holds now.
    if (Listening) return CaptureQueuedStates();
  }
  Trace("WM_DrawClipBoard");
  Captures done;
  done.changed = true;
  done.emptied = AppendCapture();
  SaveHistoryLater();
  return done;
}

Captures LeaveClipboardChain() {
  StopClipboardReader();
  Listening = false;
  // What was read before is still captured: those copies were made while watching.
  return CaptureQueuedStates();
}

void EndClipboardCaptures() {
  StopClipboardReader();
  Listening = false;
  // The window is going: the writer, which the end waits for, has the records.
  CaptureQueuedStates();
}

bool WatchingClipboard() {
  return Listening;
}

Captures CaptureReadChanges() {
  return CaptureQueuedStates();
}

}  // namespace scrapkeep
