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

struct PromptState {
  int x, y;
  std::wstring result;
};

std::wstring Cut(const std::wstring& s, std::size_t n) {
  return s.substr(0, n);
}

INT_PTR CALLBACK ValuePromptProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<PromptState*>(GetWindowLongPtrW(box, GWLP_USERDATA));
  switch (message) {
    case WM_INITDIALOG: {
      state = reinterpret_cast<PromptState*>(lParam);
      SetWindowLongPtrW(box, GWLP_USERDATA, lParam);
      ApplyIntendedGeometry(box);
      if (state->x >= 0 && state->y >= 0) {
        SetWindowPos(box, nullptr, state->x, state->y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        KeepInWorkArea(box);
      }
      HWND edit = GetDlgItem(box, EditId);
      SetFocus(edit);
      SendMessageW(edit, EM_SETSEL, 0, -1);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        wchar_t buf[256] = {};
        GetDlgItemTextW(box, EditId, buf, 256);
        state->result = buf;
        EndDialog(box, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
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
      {child | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 4, 82, 140, 12, EditId, 0x0081,
       Cut(defaultText, 256)},
      {child | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 104, 5, 40, 10, IDOK, 0x0080, L"OK"},
      {child | WS_TABSTOP, 0, 104, 19, 40, 10, IDCANCEL, 0x0080, L"Cancel"},
      {child, 0, 5, 5, 95, 72, PromptId, 0x0082, Cut(prompt, 256)},
  };
  // No font of its own: the system font sets the scale of the dialog units.
  const DialogTemplate tmpl(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 65,
                            65, 150, 100, Cut(title, 60), L"", 0, items);
  PromptState state{x, y, {}};
  DialogBoxIndirectParamA(Instance(), tmpl.Get(), nullptr, ValuePromptProc,
                          reinterpret_cast<LPARAM>(&state));
  return state.result.substr(0, 255);
}

namespace {

// The figures are pixels at 96 DPI; the dialog units of the template grow with the DPI's system
// font, and the figures with them, so the box keeps its shape at any DPI.
bool ReshapeValuePrompt(const std::wstring& name, CREATESTRUCTW& cs) {
  if (name == L"BUTTON") {
    cs.x = MainScale(75);
  } else if (name == L"STATIC") {
    cs.y = MainScale(-50);
    cs.cx = 0;
    cs.cy = MainScale(20);
  } else if (name == L"EDIT") {
    cs.cx = MainScale(50);
    cs.y -= MainScale(140);
  } else if (name == L"#32770") {
    cs.cx = MainScale(175);
    cs.cy -= MainScale(130);
  } else {
    return false;
  }
  return true;
}

}  // namespace

LRESULT CALLBACK ValuePromptHook(int code, WPARAM wParam, LPARAM lParam) {
  return ReshapingHook(code, wParam, lParam, ReshapeValuePrompt);
}

}  // namespace scrapkeep
