#include "app/box_placement.h"

#include <cwctype>
#include <vector>

#include "app/dpi.h"
#include "app/main_handles.h"
#include "app/screen_fit.h"

namespace scrapkeep {

HHOOK HookHandle = nullptr;

namespace {

// What the hooks made of each window's creation record. Some platforms hand the hook a copy of
// the record and create the window as the template said; the dialog then puts its windows where
// the hook meant them to be.
struct Intended {
  HWND window;
  RECT place;  // x, y, cx, cy
};
std::vector<Intended> IntendedGeometry;

constexpr int ConfirmationOffset = 75;

}  // namespace

void InstallThreadHook(HOOKPROC procedure) {
  // Windows can reuse handle values, so a note left from an earlier box could match an unrelated
  // new window.
  IntendedGeometry.clear();
  HookHandle = SetWindowsHookExW(WH_CBT, procedure, nullptr, GetCurrentThreadId());
}

void RemoveThreadHook() {
  if (HookHandle) UnhookWindowsHookEx(HookHandle);
  HookHandle = nullptr;
}

LRESULT ReshapingHook(int code, WPARAM wParam, LPARAM lParam, CreationReshape reshape) {
  const LRESULT result = CallNextHookEx(HookHandle, code, wParam, lParam);
  if (code < 0) return result;
  if (code == HCBT_ACTIVATE) {
    RemoveThreadHook();
  } else if (code == HCBT_CREATEWND) {
    const HWND window = reinterpret_cast<HWND>(wParam);
    CREATESTRUCTW* cs = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
    if (reshape(window, UpperClassName(window), *cs)) NoteIntendedGeometry(window, *cs);
  }
  return result;
}

std::wstring UpperClassName(HWND window) {
  // The zeroed buffer gives an empty name if the lookup fails; names beyond 63 characters are cut.
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  std::wstring upper = name;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  return upper;
}

void NoteIntendedGeometry(HWND window, const CREATESTRUCTW& cs) {
  IntendedGeometry.push_back({window, {cs.x, cs.y, cs.cx, cs.cy}});
}

void ApplyIntendedGeometry(HWND dialog) {
  for (const Intended& want : IntendedGeometry) {
    // The hook sees other windows created on the thread too; their notes are skipped here and
    // dropped by the final clear.
    if (want.window != dialog && GetParent(want.window) != dialog) continue;
    RECT now{};
    GetWindowRect(want.window, &now);
    if (want.window == dialog) {
      // In place, right and bottom hold width and height. Only the dialog's size is restored, not
      // its position.
      if (now.right - now.left != want.place.right || now.bottom - now.top != want.place.bottom)
        SetWindowPos(dialog, nullptr, 0, 0, want.place.right, want.place.bottom,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      continue;
    }
    // A child's creation position is relative to its parent's client area, while GetWindowRect
    // reports screen coordinates.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&now), 2);
    if (now.left != want.place.left || now.top != want.place.top ||
        now.right - now.left != want.place.right || now.bottom - now.top != want.place.bottom)
      SetWindowPos(want.window, nullptr, want.place.left, want.place.top, want.place.right,
                   want.place.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  IntendedGeometry.clear();
}

POINT BesideMainWindow(int dx, int dy, UINT dpi) {
  RECT corner{};
  if (MainDialog) GetWindowRect(MainDialog, &corner);
  return {corner.left + Scale(dx, dpi), corner.top + Scale(dy, dpi)};
}

RECT WorkAreaNearest(const RECT& rect) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &info)) return info.rcWork;
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

RECT ShiftedIntoWorkArea(const RECT& rect) {
  const RECT work = WorkAreaNearest(rect);
  const Area moved = ShiftInto({rect.left, rect.top, rect.right, rect.bottom},
                               {work.left, work.top, work.right, work.bottom});
  return {moved.left, moved.top, moved.right, moved.bottom};
}

void KeepInWorkArea(HWND window) {
  RECT now{};
  if (!window || !GetWindowRect(window, &now)) return;
  const RECT moved = ShiftedIntoWorkArea(now);
  if (moved.left != now.left || moved.top != now.top)
    SetWindowPos(window, nullptr, moved.left, moved.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PlaceBesideMainWindow(HWND box, int dx, int dy, UINT flags) {
  const POINT at = BesideMainWindow(dx, dy, WindowDpi(box));
  RECT outer{};
  GetWindowRect(box, &outer);
  const RECT moved = ShiftedIntoWorkArea(
      {at.x, at.y, at.x + outer.right - outer.left, at.y + outer.bottom - outer.top});
  SetWindowPos(box, nullptr, moved.left, moved.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | flags);
}

LRESULT CALLBACK SBPROC(int code, WPARAM wParam, LPARAM lParam) {
  if (code != HCBT_ACTIVATE) return CallNextHookEx(HookHandle, code, wParam, lParam);
  PlaceBesideMainWindow(reinterpret_cast<HWND>(wParam), ConfirmationOffset, ConfirmationOffset,
                        SWP_NOACTIVATE);
  RemoveThreadHook();
  return 0;  // the activation goes ahead
}

bool ConfirmBesideMainWindow(const wchar_t* caption) {
  // The hook must be in place before MessageBoxW, which returns only once the box has closed. A
  // failed call returns 0, which counts as not confirmed.
  const ScopedThreadHook hook(SBPROC);
  return MessageBoxW(nullptr, L"Are you sure?", caption, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

}  // namespace scrapkeep
