#include "capture/clipboard_capture.h"

#include <array>
#include <cstdint>
#include <new>
#include <string>

#include "app/main_handles.h"
#include "app/trace.h"
#include "capture/clipboard_text.h"
#include "history/history_store.h"
#include "mainwindow/layout.h"
#include "view/history_list.h"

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

bool OwnedByTheXBridge(HWND owner) {
  wchar_t name[64] = {};
  return owner && GetClassNameW(owner, name, 64) > 0 &&
         lstrcmpW(name, L"__wine_clipboard_manager") == 0;
}

bool RepeatsTheLastChange() {
  SeenChange now;
  now.owner = GetClipboardOwner();
  if (!OwnedByTheXBridge(now.owner)) {
    LastChange = SeenChange{};
    return false;
  }
  now.tick = GetTickCount();
  std::wstring text;
  now.valid = ReadClipboardText(text);
  now.length = text.size();
  now.hash = TextHash(text);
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

void NoteOwnClipboardWrite() {
  OwnSequences[OwnNext] = GetClipboardSequenceNumber();
  OwnNext = (OwnNext + 1) % OwnSequences.size();
}

void CaptureClipboardNow() {
  AppendCapture();
  LoadListAtNewest();
  SaveHistory();
  ResizeWindow();
}

// A clipboard change: the text is taken at once, the list follows, and the file is written by
// the writer thread, so that the next change finds the window ready to read it.
void CaptureClipboardChange() {
  AppendCapture();
  // The writer starts on the history as it now stands while the list follows.
  SaveHistoryLater();
  LoadListAtNewest();
  ResizeWindow();
}

void JoinClipboardChain() {
  if (!Listening) Listening = AddClipboardFormatListener(MainDialog) != 0;
  // Joining offers what the clipboard holds now, as a new member of the chain is told at once.
  LastHandledSequence = GetClipboardSequenceNumber();
  Trace("WM_DrawClipBoard");
  // As any change: the list does not wait for the file, whose failure is reported as it ends.
  CaptureClipboardChange();
}

void LeaveClipboardChain() {
  if (Listening) RemoveClipboardFormatListener(MainDialog);
  Listening = false;
}

bool WatchingClipboard() {
  return Listening;
}

INT_PTR OnClipboardUpdate() {
  if (!Listening) return 0;
  Trace("WM_DrawClipBoard");
  const DWORD seq = GetClipboardSequenceNumber();
  if (seq == LastHandledSequence) return 0;  // this state was handled already
  LastHandledSequence = seq;
  // Only the program's own writes are left out, told by the states they left. The flag is no
  // test: a write that finds the clipboard held opens the error report, whose message loop
  // handles other programs' changes while the flag is still up.
  if (IsOwnSequence(seq)) return 0;
  try {
    if (RepeatsTheLastChange()) return 0;
  } catch (const std::bad_alloc&) {
    // Told apart it cannot be: the capture that follows reports what has no room.
  }
  CaptureClipboardChange();
  return 0;
}

}  // namespace scrapkeep
