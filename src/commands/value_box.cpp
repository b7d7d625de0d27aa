#include "commands/value_box.h"

#include <vector>

#include "app/box_placement.h"
#include "app/dialog_template.h"
#include "app/dpi.h"
#include "app/main_handles.h"
#include "app/trace.h"

namespace scrapkeep {

namespace {

constexpr WORD EditId = 101;
constexpr WORD PromptId = 102;

// The template's places, in dialog units.
struct Place {
  short x, y, cx, cy;
};
constexpr Place BoxPlace{65, 65, 150, 100};
constexpr Place EditPlace{4, 82, 140, 12};
constexpr Place OkPlace{104, 5, 40, 10};
constexpr Place CancelPlace{104, 19, 40, 10};
constexpr Place PromptPlace{5, 5, 95, 72};

struct PromptState {
  int x, y;
  std::wstring result;
};

// A string shorter than the limit comes back whole, and an empty one stays empty.
std::wstring Cut(const std::wstring& s, std::size_t n) {
  return s.substr(0, n);
}

INT_PTR CALLBACK ValuePromptProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  // This is null until WM_INITDIALOG has stored the pointer, and some messages arrive earlier.
  // Only the cases that run later may rely on it.
  auto* state = reinterpret_cast<PromptState*>(GetWindowLongPtrW(box, GWLP_USERDATA));
  switch (message) {
    case WM_INITDIALOG: {
      state = reinterpret_cast<PromptState*>(lParam);
      SetWindowLongPtrW(box, GWLP_USERDATA, lParam);
      ApplyIntendedGeometry(box);
      // Both coordinates must be zero or more to count. With x at -1 and y at 50 the box stays
      // where the template's DS_CENTER puts it.
      if (state->x >= 0 && state->y >= 0) {
        SetWindowPos(box, nullptr, state->x, state->y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        KeepInWorkArea(box);
      }
      HWND edit = GetDlgItem(box, EditId);
      SetFocus(edit);
      // Selecting the whole default text lets the first key typed replace it.
      SendMessageW(edit, EM_SETSEL, 0, -1);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        // The buffer holds 255 characters and the NUL; longer input is cut there.
        wchar_t buf[256] = {};
        GetDlgItemTextW(box, EditId, buf, 256);
        state->result = buf;
        EndDialog(box, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        // Cancel gives an empty string, so the caller cannot tell it from OK with an empty field.
        state->result.clear();
        EndDialog(box, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

std::wstring ValuePrompt(const std::wstring& prompt, const std::wstring& title,
                         const std::wstring& defaultText, int x, int y) {
  Trace("VALUEPROMPT");
  const DWORD child = WS_CHILD | WS_VISIBLE;
  const std::vector<DialogItem> items = {
      {child | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, EditPlace.x, EditPlace.y, EditPlace.cx,
       EditPlace.cy, EditId, 0x0081, Cut(defaultText, 256)},
      {child | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, OkPlace.x, OkPlace.y, OkPlace.cx, OkPlace.cy, IDOK,
       0x0080, L"OK"},
      {child | WS_TABSTOP, 0, CancelPlace.x, CancelPlace.y, CancelPlace.cx, CancelPlace.cy,
       IDCANCEL, 0x0080, L"Cancel"},
      {child, 0, PromptPlace.x, PromptPlace.y, PromptPlace.cx, PromptPlace.cy, PromptId, 0x0082,
       Cut(prompt, 256)},
  };
  // No font of its own: the system font sets the scale of the dialog units.
  const DialogTemplate tmpl(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0,
                            BoxPlace.x, BoxPlace.y, BoxPlace.cx, BoxPlace.cy, Cut(title, 60), L"",
                            0, items);
  PromptState state{x, y, {}};
  DialogBoxIndirectParamA(Instance(), tmpl.Get(), nullptr, ValuePromptProc,
                          reinterpret_cast<LPARAM>(&state));
  return state.result.substr(0, 255);
}

namespace {

// The template's dialog units in pixels at 96 DPI, where the system font's base units are 8 by
// 16 pixels, as the hook's figures were made for.
Place Pixels96(const Place& units) {
  return {static_cast<short>(units.x * 2), static_cast<short>(units.y * 2),
          static_cast<short>(units.cx * 2), static_cast<short>(units.cy * 2)};
}

// The box is reshaped at 96 DPI, from the template as it is at 96 DPI, and every figure is then
// scaled to the box's DPI: the system font does not grow in step with the DPI everywhere (under
// Wine its base units are 16 by 64 pixels at 192 DPI), so the template's own pixels at the box's
// DPI are not used.
bool ReshapeValuePrompt(HWND window, const std::wstring& name, CREATESTRUCTW& cs) {
  const UINT dpi = WindowDpi(window);
  Place px{};
  if (name == L"BUTTON") {
    const auto id = static_cast<WORD>(reinterpret_cast<UINT_PTR>(cs.hMenu));
    px = Pixels96(id == IDCANCEL ? CancelPlace : OkPlace);
    px.x = 75;
  } else if (name == L"STATIC") {
    px = Pixels96(PromptPlace);
    px.y = -50;
    px.cx = 0;
    px.cy = 20;
  } else if (name == L"EDIT") {
    px = Pixels96(EditPlace);
    px.cx = 50;
    px.y -= 140;
  } else if (name == L"#32770") {
    // The frame and caption as the platform makes them at this DPI, around the client area.
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectForDpi(frame, cs.style, cs.dwExStyle, dpi);
    cs.cx = Scale(175, dpi);
    cs.cy = (frame.bottom - frame.top) + Scale(Pixels96(BoxPlace).cy - 130, dpi);
    return true;
  } else {
    return false;
  }
  cs.x = Scale(px.x, dpi);
  cs.y = Scale(px.y, dpi);
  cs.cx = Scale(px.cx, dpi);
  cs.cy = Scale(px.cy, dpi);
  return true;
}

}  // namespace

LRESULT CALLBACK ValuePromptHook(int code, WPARAM wParam, LPARAM lParam) {
  return ReshapingHook(code, wParam, lParam, ReshapeValuePrompt);
}

}  // namespace scrapkeep
