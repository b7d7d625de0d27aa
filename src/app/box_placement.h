// The thread hooks that reshape and place the program's boxes as they are created, and the
// placement of a box beside the main window.
#pragma once

#include <string>

#include "platform/win.h"

namespace scrapkeep {

// The one variable that holds the handle of whichever of the three thread hooks is installed;
// empty while none is.
extern HHOOK HookHandle;

// Installs a CBT hook procedure for this thread and keeps its handle in HookHandle.
void InstallThreadHook(HOOKPROC procedure);
// Removes the hook held in HookHandle, if any, and empties the variable, so a hook that already
// removed itself is not removed twice.
void RemoveThreadHook();

// Installs a thread hook for its lifetime. The hook removes itself when its box is activated;
// if the box never comes, the hook goes at the end of the scope.
class ScopedThreadHook {
 public:
  explicit ScopedThreadHook(HOOKPROC procedure) { InstallThreadHook(procedure); }
  ~ScopedThreadHook() { RemoveThreadHook(); }
  ScopedThreadHook(const ScopedThreadHook&) = delete;
  ScopedThreadHook& operator=(const ScopedThreadHook&) = delete;
};

// What a reshaping hook does to a window's creation record, given the window and its class name
// in capitals; returns whether it changed the record.
using CreationReshape = bool (*)(HWND window, const std::wstring& upperClass, CREATESTRUCTW& cs);

// The body of the reshaping CBT hooks: passes the call on first and returns that result; removes
// the hook when its box is activated; when a window is created, reshapes its creation record and
// notes what it left there for the dialog to apply.
LRESULT ReshapingHook(int code, WPARAM wParam, LPARAM lParam, CreationReshape reshape);

// A window's class name in capital letters, as the hooks compare it.
std::wstring UpperClassName(HWND window);

// The hooks note the creation record they leave for a window; a dialog applies the notes to
// itself and its controls on WM_INITDIALOG where the platform did not.
void NoteIntendedGeometry(HWND window, const CREATESTRUCTW& cs);
void ApplyIntendedGeometry(HWND dialog);

// The work area (the screen less the taskbar) of the monitor nearest to a rectangle.
RECT WorkAreaNearest(const RECT& rect);
// A window's rectangle moved by the least distance that puts it inside that work area.
RECT ShiftedIntoWorkArea(const RECT& rect);
// Moves a window into the work area of its nearest monitor when its place cuts it; a window
// inside is left where it is.
void KeepInWorkArea(HWND window);

// The main window's outer top-left corner on the screen, plus an offset given at 96 DPI and
// scaled to the given DPI.
POINT BesideMainWindow(int dx, int dy, UINT dpi);
// Moves a box's outer top-left corner to the main window's corner plus the offset (at 96 DPI,
// scaled to the box's DPI), keeping its size and z-order (flags adds further SWP_ flags); where
// the screen's edge would cut the box there, it is shifted into the work area.
void PlaceBesideMainWindow(HWND box, int dx, int dy, UINT flags = 0);

// The hook of the confirmations: moves the message box beside the main window when it is
// activated, and passes every other call on.
LRESULT CALLBACK SBPROC(int code, WPARAM wParam, LPARAM lParam);

// "Are you sure?" with the caption, OK and Cancel and the question icon, placed beside the main
// window by SBPROC; true when OK was chosen.
bool ConfirmBesideMainWindow(const wchar_t* caption);

}  // namespace scrapkeep
