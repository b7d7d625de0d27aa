#include "mainwindow/main_window.h"

#include <algorithm>
#include <string>

#include "app/control_ids.h"
#include "app/dialog_template.h"
#include "app/dpi.h"
#include "app/start_stamps.h"
#include "app/trace.h"
#include "commands/command_ids.h"
#include "commands/menus.h"
#include "mainwindow/layout.h"
#include "pick/pick_window.h"
#include "platform/handles.h"
#include "settings/settings_file.h"
#include "view/history_list.h"
#include "view/search_dialog.h"

namespace scrapkeep {

namespace {

// The window's own icons, made for it by LoadImageW (not shared), freed with the next window's or
// at the end of the process.
IconHandle BigIcon;
IconHandle SmallIcon;

// About half a minute of failing to fetch any message, with the waits between the tries.
constexpr int MaxLoopFailures = 400;

bool FirstShowDone = false;
bool ShowAtFirst = true;

// The window exists before its procedure takes over: the modal run hands it to DLGPROC.
INT_PTR CALLBACK CreationProc(HWND, UINT, WPARAM, LPARAM) {
  return FALSE;
}

void AddColumn(int index, const wchar_t* header, int width) {
  LVCOLUMNW col{};
  col.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  col.fmt = LVCFMT_LEFT;
  col.cx = width;
  col.pszText = const_cast<wchar_t*>(header);
  col.iSubItem = index;
  SendMessageW(ListView, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&col));
}

// A failed GetMessageW loses one message, not the program: Wine fails so on a very large
// WM_COPYDATA from another process. The failure is traced and the loop goes on, waiting a little
// longer after each failure in a row so that a lasting one does not spin; a loop that can fetch
// nothing for many seconds ends the run in order (settings written, saves finished).
void OnMessageLoopError(int failuresInARow) {
  if (Settings.Debug != 0) CPRINT("GETMESSAGE FAILED, ERROR " + std::to_string(GetLastError()));
  if (failuresInARow >= MaxLoopFailures) {
    DestroyWindow(MainDialog);
    return;
  }
  MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min(failuresInARow, 100)),
                            QS_ALLINPUT);
}

bool ShiftHeld() {
  return (GetKeyState(VK_SHIFT) & 0x8000) != 0;
}

}  // namespace

// Shift+F10 and the Menu key on the main window or one of its controls: the window with the
// focus gets the keyboard's WM_CONTEXTMENU, with the point (-1, -1), once per press. Done here
// rather than left to the default window handling, which under Wine ignores the Menu key and
// after Shift+F10 takes the release of F10 for the menu-bar key. The key's release is taken too.
bool TakeContextMenuKey(const MSG& msg) {
  const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  const bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
  if (!down && !up) return false;
  if (msg.hwnd != MainDialog && !IsChild(MainDialog, msg.hwnd)) return false;
  // Whether the last press of F10 was taken as Shift+F10; its release goes with it. The release
  // after a menu was opened goes to the menu's own loop instead, so a plain F10 clears it.
  static bool shiftF10Down = false;
  if (msg.wParam == VK_F10) {
    if (up) {
      const bool taken = shiftF10Down;
      shiftF10Down = false;
      return taken;
    }
    const bool alt = (msg.lParam & (1L << 29)) != 0;
    shiftF10Down = ShiftHeld() && !alt;
    if (!shiftF10Down) return false;
  } else if (msg.wParam != VK_APPS) {
    return false;
  }
  // A held key repeats its down message: one menu for one press.
  const bool repeat = (msg.lParam & (1L << 30)) != 0;
  if (down && !repeat)
    SendMessageW(msg.hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(msg.hwnd), -1);
  return true;
}

// The keys that act on the list's rows: Delete runs the Delete command, Ctrl+C and Ctrl+Insert
// the Copy command, as their menu entries do. One command a press: a held key repeats its down
// message, and a held Delete must not delete record after record.
bool TakeListCommandKey(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || !ListView || msg.hwnd != ListView) return false;
  const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  const bool shift = ShiftHeld();
  int command = 0;
  if (msg.wParam == VK_DELETE && !ctrl && !shift)
    command = ID_DeleteItem;
  else if ((msg.wParam == 'C' || msg.wParam == VK_INSERT) && ctrl && !shift)
    command = ID_CopyItem;
  if (!command) return false;
  const bool repeat = (msg.lParam & (1L << 30)) != 0;
  if (!repeat) SendMessageW(MainDialog, WM_COMMAND, static_cast<WPARAM>(command), 0);
  return true;
}

bool ActivateRunningInstance() {
  Trace("ACTIVATERUNNINGINSTANCE");
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Scrapkeep");
  if (mutex && GetLastError() != ERROR_ALREADY_EXISTS) return false;  // kept open for the run
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (GetWindowLongPtrW(w, GWLP_USERDATA) == MainWindowTag) {
      // The running copy leaves the tray mode itself, so that its icon and option agree with
      // the window shown; a copy that does not answer is still shown.
      DWORD_PTR answer = 0;
      SendMessageTimeoutW(w, WM_BroughtBack, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
      ShowWindow(w, SW_RESTORE);
      ShowWindow(w, SW_SHOW);
      SetForegroundWindow(w);
      break;
    }
  }
  return true;
}

void CreateMainWindow() {
  FirstShowDone = false;
  ShowAtFirst = true;
  const DialogTemplate tmpl(WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, 0, L"Scrapkeep   v1.14",
                            L"MS Sans Serif", 8);
  MainDialog = CreateDialogIndirectParamW(Instance(), tmpl.Get(), nullptr, CreationProc, 0);
  StartStamp("window made");
  KeepDialogLayoutOnDpiChange(MainDialog);
  SetWindowPos(MainDialog, nullptr, 505, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  StartStamp("placed on the display");
  SetMainDpi(WindowDpi(MainDialog));
  // Its size comes with the settings, at the initialisation: a size given here first would be
  // one more round of layout for the window and its bars (about 1.5 ms under Wine).

  const int bigSize = MainScale(32);
  const int smallSize = MainScale(16);
  BigIcon = IconHandle(
      static_cast<HICON>(LoadImageW(Instance(), L"logo", IMAGE_ICON, bigSize, bigSize, 0)));
  SmallIcon = IconHandle(
      static_cast<HICON>(LoadImageW(Instance(), L"logo", IMAGE_ICON, smallSize, smallSize, 0)));
  SendMessageW(MainDialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(BigIcon.Get()));
  SendMessageW(MainDialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(SmallIcon.Get()));

  StartStamp("icons");
  SetWindowLongPtrW(MainDialog, GWLP_USERDATA, MainWindowTag);

  const HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(MainDialog, WM_GETFONT, 0, 0));
  ListView = CreateWindowExW(0, WC_LISTVIEWW, L"",
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL |
                                 LVS_SHOWSELALWAYS | LVS_OWNERDATA,
                             0, MainScale(52), MainScale(200), MainScale(400), MainDialog,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_ListView)),
                             Instance(), nullptr);
  PrepareHistoryList(ListView);
  SendMessageW(ListView, WM_SETFONT, reinterpret_cast<WPARAM>(dialogFont), FALSE);
  AddColumn(0, L"Item", MainScale(50));
  AddColumn(1, L"Content", MainScale(210));
  AddColumn(2, L"# Lines", MainScale(60));
  AddColumn(3, L"Date-Time", MainScale(135));

  StatusBar = CreateWindowExW(
      0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | CCS_BOTTOM, 0, 0, 0, 0, MainDialog,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_StatusBar)), Instance(), nullptr);
  SendMessageW(StatusBar, WM_SETFONT, reinterpret_cast<WPARAM>(dialogFont), FALSE);
  StartStamp("controls made");
}

void SetMainWindowVisible(bool visible) {
  if (!FirstShowDone)
    ShowAtFirst = visible;
  else
    ShowWindow(MainDialog, visible ? SW_SHOW : SW_HIDE);
}

void StartMainWindow() {
  SetForegroundWindow(MainDialog);
  SetWindowLongPtrW(MainDialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&DLGPROC));
  SendMessageW(MainDialog, WM_INITDIALOG, 0, 0);
  StartStamp("initialised");
  RECT client{};
  GetClientRect(MainDialog, &client);
  SendMessageW(MainDialog, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  StartStamp("laid out");
  FirstShowDone = true;
  if (ShowAtFirst) {
    ShowWindow(MainDialog, SW_SHOW);
    StartStamp("shown");
    // As a dialog gives its first tab stop the keyboard: the list takes the arrow keys at once.
    SetFocus(ListView);
  }
}

bool PreTranslate(MSG& msg) {
  switch (PickPreTranslate(msg)) {
    case PickMessage::Done:
      return true;
    case PickMessage::Dispatch:
      return false;
    case PickMessage::NotItsOwn:
      break;
  }
  const HWND active = GetActiveWindow();
  if (SearchDialog && active == SearchDialog && IsWindow(SearchDialog))
    return IsDialogMessageW(SearchDialog, &msg) != 0;
  if (!MainDialog || !IsWindow(MainDialog)) return false;
  if (Accelerators && TranslateAcceleratorW(MainDialog, Accelerators, &msg)) return true;
  if (TakeContextMenuKey(msg)) return true;
  if (TakeListCommandKey(msg)) return true;
  return IsDialogMessageW(MainDialog, &msg) != 0;
}

void RunMessageLoop() {
  MSG msg{};
  int failures = 0;
  while (MainDialog && IsWindow(MainDialog)) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // leave the quit for the outer caller
      break;
    }
    if (got < 0) {
      OnMessageLoopError(++failures);
      continue;
    }
    failures = 0;
#ifdef SCRAPKEEP_START_STAMPS
    // The first messages, among them the first paint, in the start's time stamps.
    static int stamped = 0;
    const bool stamp = stamped < 40;
    if (stamp) {
      ++stamped;
      StartStamp(msg.hwnd == MainDialog ? "message to the window" : "message",
                 static_cast<int>(msg.message));
    }
#endif
    if (!PreTranslate(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
#ifdef SCRAPKEEP_START_STAMPS
    if (stamp) StartStamp("handled");
#endif
  }
}

int ProgramMain() {
  Trace("PROGRAMMAIN");
  if (ActivateRunningInstance()) return 0;
  CreateMainWindow();
  StartMainWindow();
  RunMessageLoop();
  return 0;
}

}  // namespace scrapkeep
