#include "commands/toolbar_keys.h"

#include "app/main_handles.h"
#include "commands/toolbar.h"
#include "platform/win.h"

namespace scrapkeep {

namespace {

// The button that the keys made hot last, as a toolbar index; the mouse leaving the toolbar
// takes its hot item away, and the next key goes on from here.
int KeyButton = -1;

int EntryCount() {
  return static_cast<int>(SendMessageW(Toolbar, TB_BUTTONCOUNT, 0, 0));
}

// Whether the entry at the index is a button the keys can reach: no separator, enabled, shown.
bool Reachable(int index) {
  TBBUTTON entry{};
  if (index < 0 || !SendMessageW(Toolbar, TB_GETBUTTON, index, reinterpret_cast<LPARAM>(&entry)))
    return false;
  return !(entry.fsStyle & BTNS_SEP) && (entry.fsState & TBSTATE_ENABLED) &&
         !(entry.fsState & TBSTATE_HIDDEN);
}

// The next reachable button from an index in the given direction, round the ends; -1 for none.
int Step(int from, int direction) {
  const int count = EntryCount();
  for (int i = 1; i <= count; ++i) {
    const int index = ((from + direction * i) % count + count) % count;
    if (Reachable(index)) return index;
  }
  return -1;
}

// The button the keys act on: the hot one, else the one they made hot last, else the first.
int CurrentButton() {
  const int hot = static_cast<int>(SendMessageW(Toolbar, TB_GETHOTITEM, 0, 0));
  if (Reachable(hot)) return hot;
  if (Reachable(KeyButton)) return KeyButton;
  return Step(-1, 1);
}

void MakeHot(int index) {
  if (index < 0) return;
  KeyButton = index;
  SendMessageW(Toolbar, TB_SETHOTITEM, static_cast<WPARAM>(index), 0);
}

// As a click on the button (its button part for the drop-down one): its command goes to the
// main window, whose handler also brings a check button's state into line with its option.
void Press(HWND toolbar, int index) {
  TBBUTTON entry{};
  if (index < 0 || !SendMessageW(toolbar, TB_GETBUTTON, index, reinterpret_cast<LPARAM>(&entry)))
    return;
  SendMessageW(GetParent(toolbar), WM_COMMAND, MAKEWPARAM(entry.idCommand, BN_CLICKED),
               reinterpret_cast<LPARAM>(toolbar));
  // The command may have moved the focus on (a dialog) or hidden the window; where the toolbar
  // keeps it, the button stays hot.
  if (IsWindow(toolbar) && GetFocus() == toolbar) MakeHot(index);
}

bool IsOwnKey(WPARAM key) {
  switch (key) {
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_SPACE:
    case VK_RETURN:
    case VK_ESCAPE:
      return true;
    default:
      return false;
  }
}

void OnKeyDown(HWND toolbar, WPARAM key) {
  switch (key) {
    case VK_LEFT:
    case VK_UP:
      MakeHot(Step(CurrentButton(), -1));
      break;
    case VK_RIGHT:
    case VK_DOWN:
      MakeHot(Step(CurrentButton(), 1));
      break;
    case VK_HOME:
      MakeHot(Step(-1, 1));
      break;
    case VK_END:
      MakeHot(Step(0, -1));
      break;
    case VK_SPACE:
    case VK_RETURN:
      Press(toolbar, CurrentButton());
      break;
    case VK_ESCAPE:
      if (ListView) SetFocus(ListView);
      break;
    default:
      break;
  }
}

LRESULT CALLBACK ToolbarKeysProc(HWND toolbar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR) {
  switch (message) {
    case WM_GETDLGCODE: {
      // The arrows stay here; so do Enter and Escape, which the dialog would otherwise turn into
      // its OK and Cancel. Tab is left to the dialog, which moves the focus on.
      LRESULT code = DLGC_WANTARROWS;
      const MSG* msg = reinterpret_cast<const MSG*>(lParam);
      if (msg && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) &&
          (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        code |= DLGC_WANTMESSAGE;
      return code;
    }
    case WM_KEYDOWN:
      if (!IsOwnKey(wParam)) break;
      OnKeyDown(toolbar, wParam);
      return 0;
    case WM_KEYUP:
      if (IsOwnKey(wParam)) return 0;
      break;
    case WM_CHAR:
      if (wParam == L' ' || wParam == L'\r' || wParam == 27) return 0;
      break;
    case WM_SETFOCUS: {
      // Coming back, the keys go on from the button they left.
      const LRESULT result = DefSubclassProc(toolbar, message, wParam, lParam);
      MakeHot(Reachable(KeyButton) ? KeyButton : CurrentButton());
      return result;
    }
    case WM_KILLFOCUS:
      SendMessageW(toolbar, TB_SETHOTITEM, static_cast<WPARAM>(-1), 0);
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(toolbar, ToolbarKeysProc, 1);
      KeyButton = -1;
      break;
    default:
      break;
  }
  return DefSubclassProc(toolbar, message, wParam, lParam);
}

}  // namespace

void PrepareToolbarKeys() {
  if (!Toolbar) return;
  SetWindowLongPtrW(Toolbar, GWL_STYLE, GetWindowLongPtrW(Toolbar, GWL_STYLE) | WS_TABSTOP);
  KeyButton = -1;
  SetWindowSubclass(Toolbar, ToolbarKeysProc, 1, 0);
}

}  // namespace scrapkeep
