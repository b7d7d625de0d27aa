// Move-only owners for the handles that must be released on every path.
#pragma once

#include "platform/win.h"

namespace scrapkeep {

// Owns a handle that Traits::Free releases. Traits::None() is the value that holds no handle;
// a null handle is none as well.
template <typename H, typename Traits>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(H h) : h_(h) {}
  ~UniqueHandle() { Close(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& o) noexcept : h_(o.h_) { o.h_ = Traits::None(); }
  UniqueHandle& operator=(UniqueHandle&& o) noexcept {
    if (this != &o) {
      Close();
      h_ = o.h_;
      o.h_ = Traits::None();
    }
    return *this;
  }
  bool Valid() const { return h_ != Traits::None() && h_ != nullptr; }
  H Get() const { return h_; }
  // Releases the handle now and reports whether that succeeded.
  bool Close() {
    bool ok = true;
    if (Valid()) ok = Traits::Free(h_);
    h_ = Traits::None();
    return ok;
  }

 private:
  H h_ = Traits::None();
};

struct KernelHandleTraits {
  static HANDLE None() { return INVALID_HANDLE_VALUE; }
  static bool Free(HANDLE h) { return CloseHandle(h) != 0; }
};
template <typename H>
struct GdiObjectTraits {
  static H None() { return nullptr; }
  static bool Free(H h) { return DeleteObject(h) != 0; }
};
struct IconTraits {
  static HICON None() { return nullptr; }
  static bool Free(HICON h) { return DestroyIcon(h) != 0; }
};

// A file (or other kernel object) that CreateFileW and its kin opened.
using FileHandle = UniqueHandle<HANDLE, KernelHandleTraits>;
// A GDI object (a font, bitmap or brush), deleted with its owner.
template <typename H>
using GdiObject = UniqueHandle<H, GdiObjectTraits<H>>;
using FontHandle = GdiObject<HFONT>;
// An icon that LoadImageW made for the program alone (not a shared one), destroyed with its owner.
using IconHandle = UniqueHandle<HICON, IconTraits>;

// A window's device context (the screen's for no window) for its lifetime.
class WindowDC {
 public:
  explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDC() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  HDC Get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// Selects an object into a device context for its lifetime, then the one it replaced again.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), old_(dc ? SelectObject(dc, object) : nullptr) {}
  ~SelectedObject() {
    if (dc_ && old_) SelectObject(dc_, old_);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// Holds the clipboard open for its lifetime.
class ClipboardOpen {
 public:
  // Tries `attempts` times, `pause` milliseconds apart: another program may hold the clipboard
  // for a moment right after it changes it.
  explicit ClipboardOpen(HWND owner, int attempts = 1, DWORD pause = 0) : open_(false) {
    for (int i = 0; i < attempts && !open_; ++i) {
      if (i > 0) Sleep(pause);
      open_ = OpenClipboard(owner) != 0;
    }
  }
  ~ClipboardOpen() {
    if (open_) CloseClipboard();
  }
  ClipboardOpen(const ClipboardOpen&) = delete;
  ClipboardOpen& operator=(const ClipboardOpen&) = delete;
  bool IsOpen() const { return open_; }

 private:
  bool open_;
};

// Locks a global memory block for its lifetime.
template <typename T>
class GlobalLockGuard {
 public:
  explicit GlobalLockGuard(HGLOBAL g) : g_(g), p_(g ? static_cast<T*>(GlobalLock(g)) : nullptr) {}
  ~GlobalLockGuard() {
    if (p_) GlobalUnlock(g_);
  }
  GlobalLockGuard(const GlobalLockGuard&) = delete;
  GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;
  T* Get() const { return p_; }

 private:
  HGLOBAL g_;
  T* p_;
};

// Shows the wait cursor for its lifetime, then the arrow.
class WaitCursor {
 public:
  WaitCursor() { SetCursor(Shapes().wait); }
  ~WaitCursor() { SetCursor(Shapes().arrow); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  // The system's shared cursors, looked up once: they live as long as the process.
  struct CursorShapes {
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  };
  static const CursorShapes& Shapes() {
    static const CursorShapes shapes;
    return shapes;
  }
};

}  // namespace scrapkeep
