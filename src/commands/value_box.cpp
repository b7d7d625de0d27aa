#include "commands/value_box.h"

#include <cwctype>

#include "mainwindow/dialog_template.h"
#include "mainwindow/main_window.h"
#include "mainwindow/trace.h"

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

}  // namespace

void NoteIntendedGeometry(HWND window, const CREATESTRUCTW& cs) {
  IntendedGeometry.push_back({window, {cs.x, cs.y, cs.cx, cs.cy}});
}

void ApplyIntendedGeometry(HWND dialog) {
  for (const Intended& want : IntendedGeometry) {
    if (want.window != dialog && GetParent(want.window) != dialog) continue;
    RECT now{};
    GetWindowRect(want.window, &now);
    if (want.window == dialog) {
      if (now.right - now.left != want.place.right || now.bottom - now.top != want.place.bottom)
        SetWindowPos(dialog, nullptr, 0, 0, want.place.right, want.place.bottom,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      continue;
    }
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&now), 2);
    if (now.left != want.place.left || now.top != want.place.top ||
        now.right - now.left != want.place.right || now.bottom - now.top != want.place.bottom)
      SetWindowPos(want.window, nullptr, want.place.left, want.place.top, want.place.right,
                   want.place.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  IntendedGeometry.clear();
}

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
      if (state->x >= 0 && state->y >= 0)
        SetWindowPos(box, nullptr, state->x, state->y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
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

std::wstring UpperClassName(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  std::wstring upper = name;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  return upper;
}

void InstallThreadHook(HOOKPROC procedure) {
  IntendedGeometry.clear();
  HookHandle = SetWindowsHookExW(WH_CBT, procedure, nullptr, GetCurrentThreadId());
}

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

LRESULT CALLBACK ValuePromptHook(int code, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CallNextHookEx(HookHandle, code, wParam, lParam);
  if (code < 0) return result;
  if (code == HCBT_ACTIVATE) {
    UnhookWindowsHookEx(HookHandle);
  } else if (code == HCBT_CREATEWND) {
    CREATESTRUCTW* cs = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
    const std::wstring name = UpperClassName(reinterpret_cast<HWND>(wParam));
    if (name == L"BUTTON") {
      cs->x = 75;
    } else if (name == L"STATIC") {
      cs->y = -50;
      cs->cx = 0;
      cs->cy = 20;
    } else if (name == L"EDIT") {
      cs->cx = 50;
      cs->y -= 140;
    } else if (name == L"#32770") {
      cs->cx = 175;
      cs->cy -= 130;
    }
    NoteIntendedGeometry(reinterpret_cast<HWND>(wParam), *cs);
  }
  return result;
}

LRESULT CALLBACK SBPROC(int code, WPARAM wParam, LPARAM) {
  RECT corner{};
  if (MainDialog) GetWindowRect(MainDialog, &corner);
  if (code == HCBT_ACTIVATE) {
    SetWindowPos(reinterpret_cast<HWND>(wParam), nullptr, corner.left + 75, corner.top + 75, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    UnhookWindowsHookEx(HookHandle);
  }
  return 0;
}

bool ConfirmBesideMainWindow(const wchar_t* caption) {
  InstallThreadHook(SBPROC);
  return MessageBoxW(nullptr, L"Are you sure?", caption, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

}  // namespace scrapkeep
