// The main window's message procedure: initialisation, the end of the window, and the routing
// of every message and command to its handler.
#include <initializer_list>
#include <new>

#include "app/control_ids.h"
#include "app/start_notices.h"
#include "app/start_stamps.h"
#include "app/trace.h"
#include "capture/clipboard_capture.h"
#include "capture/clipboard_reader.h"
#include "commands/captures.h"
#include "commands/command_ids.h"
#include "commands/export_copy.h"
#include "commands/history_edits.h"
#include "commands/menus.h"
#include "commands/option_toggles.h"
#include "commands/sample_data.h"
#include "commands/toolbar.h"
#include "history/history_copy.h"
#include "history/history_store.h"
#include "mainwindow/layout.h"
#include "mainwindow/main_window.h"
#include "mainwindow/maintenance.h"
#include "mainwindow/tray.h"
#include "mainwindow/utf8_offer.h"
#include "pick/pick_window.h"
#include "platform/error_report.h"
#include "platform/error_text.h"
#include "platform/paths.h"
#include "settings/list_font.h"
#include "settings/pick_hotkey.h"
#include "settings/settings_file.h"
#include "view/history_list.h"
#include "view/search_dialog.h"

namespace scrapkeep {

namespace {

// The main window's corner and client size from the settings file, before its other keys.
void PlaceFromSettingsFile() {
  const WindowPlace place = ReadWindowKeys();
  PlaceMainWindow(place.left, place.top);
  SizeMainWindow(place.width, place.height);
}

void OnInitDialog() {
  // A report's Cancel ends the process: not before the writer has finished the save it holds.
  SetBeforeProcessEnds(EndHistoryWrites);
  // What the start finds is told once the window is up and watching the clipboard.
  HoldNotices();
  ForgetUtf8Offer();
  // The size message after the initialisation lays the window out, with the history loaded.
  HoldLayout(true);
  CreateToolbar();
  StartStamp("toolbar");
  CreatePopupMenus();
  StartStamp("menus");
  PlaceFromSettingsFile();
  StartStamp("placed by the settings");
  SettingsGetSave(L"get");
  StartStamp("settings read");
  ApplyListStyle();
  ApplyListFont();
  StartStamp("list style and font");
  BuildAccelerators();
  if (!FileExists(Settings.HistoryFile)) ResetHistoryAndList();
  LoadHistory();
  StartStamp("history loaded");
  if (HistoryLoadedEmpty()) SetStatusText(L"Items: 0");
  LoadList();
  StartStamp("list loaded");
  MarkRowSelectedAndFocused(Settings.LastSelected);
  SetMenuChecks();
  ComputeHistoryCopyFile();
  if (Settings.AutoCapture == 1) ShowCaptures(JoinClipboardChain());
  SetOnTop();
  ManageSystemTray();
  StartStamp("capture, on top, tray");
  HoldLayout(false);
  PostMessageW(MainDialog, WM_RevealSelection, 0, 0);
  PostMessageW(MainDialog, WM_ShowStartNotices, 0, 0);
  PostMessageW(MainDialog, WM_RegisterPickKey, 0, 0);
}

void OnRegisterPickKey() {
  RegisterPickHotkey(MainDialog);
  if (PickHotkeyRegistered()) PreparePickWindow();
}

void OnDestroy() {
  const int row = SelectedRow();
  Settings.LastSelected = row > 1 ? row : 1;
  DeleteTrayIcon();
  UnregisterPickHotkey(MainDialog);
  DestroyPickWindow();
  // Copies read and not yet captured are appended, and the captures' last writes reach the
  // disk before the program ends.
  EndClipboardCaptures();
  EndHistoryWrites();
  SaveSettingsFile();
  NoteRunEnded();
  WriteStartStamps();
  // A window gone before its first messages still tells what its start found.
  ShowHeldNotices();
}

// The system ends the process soon after WM_ENDSESSION returns, without destroying the window:
// the orderly end runs now, before the answer.
void OnEndSession(bool ending) {
  if (ending) DestroyWindow(MainDialog);
}

// The row selected now: a capture at the start has selected the new record instead of the
// remembered one.
void OnRevealSelection() {
  const int row = SelectedRow();
  RevealRowWhole(row ? row : Settings.LastSelected);
}

// A second start shows the window: the tray mode ends with it, the icon goes and the option is
// cleared.
void OnBroughtBack() {
  if (Settings.SysTray == 1) SwitchSysTray();
}

void Paste() {
  CaptureClipboardNow();
}
void Exit() {
  DestroyWindow(MainDialog);
}
void CheckAll() {
  SetAllChecks(1);
}
void UncheckAll() {
  SetAllChecks(0);
}
void Unselect() {
  if (const int row = SelectedRow()) ClearRowSelection(row);
}
void OpenSettingsMenuBelowButton() {
  RefreshValueItems();
  ShowSettingsMenuBelowButton();
}
// The list is given its font here once, whether or not a new one was chosen.
void SelectFontCommand() {
  SelectListFont();
  ReapplyListFont();
  ResizeWindow();
}

struct CommandRoute {
  std::initializer_list<int> ids;
  void (*handler)();
};

// Tested in this order; an identifier not listed does nothing.
const CommandRoute Routes[] = {
    {{ID_SystemTray, ID_ToolTray}, SwitchSysTray},
    {{ID_ToolOpen, ID_OpenHistoryCopy}, OpenHistoryCopy},
    {{ID_ToolPaste, ID_PasteClipboard}, Paste},
    {{ID_LoadSampleData}, ConfirmLoadSampleData},
    {{ID_ToggleDebug}, SwitchDebug},
    {{ID_ToolClear, ID_ClearHistory}, ClearHistory},
    {{ID_ReduceHistory}, ReduceHistory},
    {{ID_ToolDelete, ID_DeleteItem}, DeleteItems},
    {{ID_ToolAutoCapture, ID_AutoCapture}, SwitchAutoCapture},
    {{ID_TextWrap}, SwitchTextWrap},
    {{ID_ToolContext, ID_ShowContext}, SwitchShowContext},
    {{ID_ToolSettings, ID_RecentOnTop}, SwitchRecentOnTop},
    {{ID_ToolSearch}, ShowSearchDialog},
    {{ID_ToolReload, ID_Reload}, ReloadHistory},
    {{ID_ToolHelp, ID_OnlineHelp}, OpenOnlineHelp},
    {{ID_SetContextSize}, SetContextSize},
    {{ID_SetReduceCount}, SetReduceCount},
    {{ID_SetWrapLineLength}, SetWrapLineLength},
    {{ID_AppOnTop}, SwitchAppOnTop},
    {{ID_AskBeforeClear}, SwitchAsk},
    {{ID_Exit}, Exit},
    {{ID_ShowCheckBoxes}, SwitchShowCheckBoxes},
    {{ID_CheckAll}, CheckAll},
    {{ID_UncheckAll}, UncheckAll},
    {{ID_ViewInTextClient}, ViewRecordInTextClient},
    {{ID_ViewInMsgBox}, ViewRecordInMsgBox},
    {{ID_OpenPath}, OpenPath},
    {{ID_CopyItem, ID_ToolCopy}, CopyToClipboard},
    {{ID_SaveItemAs}, SAVEAS},
    {{ID_WrapItemNow}, WrapItemNow},
    {{ID_MakeMostRecent}, MakeMostRecentCommand},
    {{ID_SelectFont}, SelectFontCommand},
    {{ID_CompactWindow}, ToggleCompactWindow},
    {{ID_OpenHistoryFile}, OpenHistoryFile},
    {{ID_Unselect}, Unselect},
    {{ID_ShowSettingsMenu}, OpenSettingsMenuBelowButton},
};

void OnCommand(int id) {
  for (const CommandRoute& route : Routes) {
    for (int candidate : route.ids) {
      if (candidate == id) {
        route.handler();
        return;
      }
    }
  }
}

void OnContextMenu(WPARAM wParam, LPARAM lParam) {
  const int control = GetDlgCtrlID(reinterpret_cast<HWND>(wParam));
  if (control == IDC_ListView && SelectedRow() != 0)
    ShowRecordMenu(lParam);
  else if (control == IDC_Toolbar && PointX(lParam) == -1 && PointY(lParam) == -1)
    // Shift+F10 or the Menu key on the toolbar: the menu of its drop-down button.
    OpenSettingsMenuBelowButton();
}

void OnNotify(const NMHDR* header) {
  if (header->code == TBN_DROPDOWN &&
      reinterpret_cast<const NMTOOLBARW*>(header)->iItem == ID_ToolSettings) {
    OpenSettingsMenuBelowButton();
  }
  const UINT_PTR from = header->idFrom;
  if (from >= static_cast<UINT_PTR>(FirstToolId) && from <= static_cast<UINT_PTR>(LastToolId)) {
    if (header->code == TTN_GETDISPINFOW) {
      auto* info = reinterpret_cast<NMTTDISPINFOW*>(const_cast<NMHDR*>(header));
      const std::wstring text = ToolTipText(static_cast<int>(from));
      // The notification's own buffer holds 80 characters; the texts are shorter.
      lstrcpynW(info->szText, text.c_str(), ARRAYSIZE(info->szText));
      info->lpszText = info->szText;
    }
  } else if (from == IDC_ListView && header->code == NM_DBLCLK) {
    ViewRecordInMsgBox();
  }
}

// Rows carry no data of their own, so the list need not announce each one it deletes.
bool SuppressesRowDeleteNotes(const NMHDR* header) {
  return header->idFrom == IDC_ListView && header->code == LVN_DELETEALLITEMS;
}

INT_PTR Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog();
      return 0;
    case WM_RevealSelection:
      OnRevealSelection();
      return 0;
    case WM_ShowStartNotices:
      ShowHeldNotices();
      return 0;
    case WM_OfferUtf8:
      OnOfferUtf8();
      return 0;
    case WM_TIMER:
      if (wParam == OfferUtf8Timer) {
        KillTimer(window, OfferUtf8Timer);
        OnOfferUtf8();
      }
      return 0;
    case WM_ClipboardRead:
      ShowCaptures(CaptureReadChanges());
      ClipboardStatesShown();
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam));
      return 0;
    case WM_SIZE:
      // The toolbar and the status bar stretch themselves along the edges on the same message.
      if (Toolbar) SendMessageW(Toolbar, WM_SIZE, wParam, lParam);
      if (StatusBar) SendMessageW(StatusBar, WM_SIZE, wParam, lParam);
      ResizeWindow();
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_NCLBUTTONDBLCLK:
      if (OnNonClientDoubleClick()) {
        SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
        return 1;
      }
      return 0;
    case WM_CONTEXTMENU:
      OnContextMenu(wParam, lParam);
      return 0;
    case WM_TrayIcon:
      OnTrayIcon(wParam, lParam);
      return 0;
    case WM_BroughtBack:
      OnBroughtBack();
      return 0;
    case WM_HistoryWritten:
      OnHistoryWritten(static_cast<unsigned long>(wParam));
      return 0;
    case WM_RegisterPickKey:
      OnRegisterPickKey();
      return 0;
    case WM_HOTKEY:
      if (wParam == PickHotkeyId) OnPickHotkey();
      return 0;
    case WM_HistoryReloaded:
      ShowReloadedHistory();
      return 0;
    case WM_NOTIFY: {
      LRESULT result = 0;
      if (OnHistoryListNotify(reinterpret_cast<const NMHDR*>(lParam), result)) {
        SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
        return 1;
      }
      if (SuppressesRowDeleteNotes(reinterpret_cast<const NMHDR*>(lParam))) {
        SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
        return 1;
      }
      OnNotify(reinterpret_cast<const NMHDR*>(lParam));
      return 0;
    }
    case WM_CLOSE:
      // The dialog window turns its close box and system-menu Close into its destruction.
      DestroyWindow(window);
      return 1;
    case WM_QUERYENDSESSION:
      SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
      return 1;
    case WM_ENDSESSION:
      OnEndSession(wParam != 0);
      return 0;
    case WM_EndRun:
      DestroyWindow(window);
      return 0;
    default:
      if (message == TaskbarCreatedMessage()) RestoreTrayIcon();
      return 0;
  }
}

}  // namespace

void SaveSettingsFile() {
  POINT corner{};
  SIZE client{};
  if (!MainWindowPlacement(corner, client)) {
    SettingsGetSave(L"save");
    return;
  }
  const WindowPlace place{corner.x, corner.y, client.cx, client.cy};
  SettingsGetSave(L"save", &place);
}

INT_PTR CALLBACK DLGPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // No exception may cross the platform's code that called this procedure: there it would end
  // the process. A change that finds no memory keeps the history as it was.
  try {
    return Dispatch(window, message, wParam, lParam);
  } catch (const std::bad_alloc&) {
    ReportError(ErrOutOfMemory, "DLGPROC");
    return 0;
  }
}

}  // namespace scrapkeep
