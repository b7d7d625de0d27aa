#include "view/search_dialog.h"

#include <string>

#include "app/box_placement.h"
#include "app/control_ids.h"
#include "app/dialog_template.h"
#include "app/dpi.h"
#include "app/main_handles.h"
#include "app/script_fonts.h"
#include "app/trace.h"
#include "commands/option_toggles.h"
#include "history/history_store.h"
#include "mainwindow/main_window.h"
#include "settings/settings_file.h"
#include "view/history_list.h"
#include "view/list_model.h"

namespace scrapkeep {

HWND SearchDialog = nullptr;
bool SearchOpen = false;

namespace {

// Without WS_VISIBLE the window stays unseen until ShowSearchDialog has placed and filled it.
constexpr DWORD SearchDialogStyle =
    WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | DS_SETFONT | DS_3DLOOK | DS_NOFAILCREATE;
// Pixels at 96 DPI, scaled to the main window's DPI, the dialog opening on its monitor.
constexpr int ClientWidth = 330;
constexpr int ClientHeight = 75;
// The outer corner's place relative to the main window's client area.
constexpr int OffsetX = 300;
constexpr int OffsetY = 100;

struct SearchControl {
  int id;
  const wchar_t* windowClass;
  const wchar_t* text;  // null: the remembered search term
  int x, y, width, height;
  DWORD style;
  DWORD exStyle;
};

// In creation order, which is also the Tab order.
const SearchControl CheckBox = {IDC_CaseSensitive,
                                L"BUTTON",
                                L"Case Sensitive",
                                60,
                                45,
                                100,
                                20,
                                WS_TABSTOP | BS_AUTOCHECKBOX,
                                0};
// Ok and Cancel lie at y 230, below the client height of 75, and are hidden as well. They carry
// the ids the dialog manager uses for Enter and Escape.
const SearchControl LaterControls[] = {
    {IDC_FindLabel, L"STATIC", L"Find This:", 5, 10, 60, 20, SS_LEFT, 0},
    {IDC_SearchText, L"EDIT", nullptr, 60, 10, 185, 20, WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL,
     WS_EX_CLIENTEDGE},
    {IDC_SearchButton, L"BUTTON", L"Search", 260, 10, 50, 25, WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDOK, L"BUTTON", L"Ok", 200, 230, 20, 20, WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDCANCEL, L"BUTTON", L"Cancel", 230, 230, 20, 20, WS_TABSTOP | BS_PUSHBUTTON, 0},
};

// The dialog exists before its procedure takes over, as for the main window: the controls are
// made first, then SearchDialogProc gets WM_INITDIALOG.
INT_PTR CALLBACK CreationProc(HWND, UINT, WPARAM, LPARAM) {
  return FALSE;
}

void CreateControl(HWND dialog, const SearchControl& c, HFONT font) {
  const std::wstring text = c.text ? c.text : Settings.SearchTerm;
  HWND control = CreateWindowExW(
      c.exStyle, c.windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | c.style, MainScale(c.x),
      MainScale(c.y), MainScale(c.width), MainScale(c.height), dialog,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), Instance(), nullptr);
  if (control) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void PlaceDialog(HWND dialog) {
  POINT corner{0, 0};
  ClientToScreen(MainDialog, &corner);
  RECT outer{0, 0, MainScale(ClientWidth), MainScale(ClientHeight)};
  AdjustWindowRectForDpi(outer, static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)),
                         static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE)), MainDpi());
  const int left = corner.x + MainScale(OffsetX);
  const int top = corner.y + MainScale(OffsetY);
  // Beside the main window, shifted into the work area where the screen's edge would cut it.
  const RECT place = ShiftedIntoWorkArea(
      {left, top, left + outer.right - outer.left, top + outer.bottom - outer.top});
  SetWindowPos(dialog, nullptr, place.left, place.top, place.right - place.left,
               place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetIcons(HWND dialog) {
  const auto icon = [](int size) {
    return reinterpret_cast<LPARAM>(
        LoadImageW(Instance(), L"logo", IMAGE_ICON, size, size, LR_SHARED));
  };
  SendMessageW(dialog, WM_SETICON, ICON_BIG, icon(MainScale(32)));
  SendMessageW(dialog, WM_SETICON, ICON_SMALL, icon(MainScale(16)));
}

HWND CreateSearchWindow() {
  const DialogTemplate tmpl(SearchDialogStyle, 0, 0, 0, 0, 0, L"Search", L"MS Sans Serif", 8);
  HWND dialog = CreateDialogIndirectParamW(Instance(), tmpl.Get(), MainDialog, CreationProc, 0);
  if (!dialog) return nullptr;
  KeepDialogLayoutOnDpiChange(dialog);
  SearchDialog = dialog;
  PlaceDialog(dialog);
  SetIcons(dialog);
  const HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  CreateControl(dialog, CheckBox, font);
  SetMenuChecks();
  // The search field holds the history's text: in UTF-8 in a font that draws every script.
  const HFONT field = HistoryTextFieldFont(MainDpi());
  for (const SearchControl& c : LaterControls)
    CreateControl(dialog, c, c.id == IDC_SearchText && field ? field : font);
  ShowWindow(GetDlgItem(dialog, IDOK), SW_HIDE);
  ShowWindow(GetDlgItem(dialog, IDCANCEL), SW_HIDE);
  return dialog;
}

void FocusSearchText(HWND dialog) {
  // Asking a window that is already in front to come forward costs the Wine server a round.
  if (GetForegroundWindow() != dialog) SetForegroundWindow(dialog);
  HWND box = GetDlgItem(dialog, IDC_SearchText);
  SetFocus(box);
  SendMessageW(box, EM_SETSEL, 0, -1);
}

}  // namespace

std::wstring SearchBoxText(HWND dialog) {
  return WindowTextOf(dialog && IsWindow(dialog) ? GetDlgItem(dialog, IDC_SearchText) : nullptr);
}

namespace {

void Search(HWND dialog) {
  SetText(Settings.SearchTerm, SearchBoxText(dialog));
  // An empty term leaves the list as it is. SearchActive is set just around the rebuild, so it is
  // false again before the focus returns to the box.
  if (Settings.SearchTerm[0] != L'\0') {
    SearchActive = true;
    LoadList();
    SearchActive = false;
  }
  FocusSearchText(dialog);
}

void SwitchCaseSensitive() {
  // Flips between 0 and 1. The list keeps its rows until the next search reads the setting.
  Settings.CaseSensitive ^= 1;
  SetMenuChecks();
}

void OnCommand(HWND dialog, int id) {
  switch (id) {
    case IDCANCEL:
      DestroyWindow(dialog);
      break;
    case IDOK:
    case IDC_SearchButton:
      Search(dialog);
      break;
    case IDC_CaseSensitive:
      SwitchCaseSensitive();
      break;
    default:
      break;
  }
}

// One message a pass until the dialog is gone. Between messages the thread sleeps until input
// arrives; a message sent from elsewhere that destroys the dialog wakes it too, so the test of
// SearchOpen comes before every wait.
void RunSearchLoop() {
  do {
    MSG msg{};
    // The null window takes messages for every window of the thread, so the main window keeps
    // working while the dialog is open.
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));  // leave the quit for the outer loop
        break;
      }
      if (!PreTranslate(msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    } else if (SearchOpen) {
      // MWMO_INPUTAVAILABLE also returns for input already seen but still queued, which the wait
      // would otherwise sleep on.
      MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
  } while (SearchOpen);
}

}  // namespace

void ShowSearchDialog() {
  Trace("SHOWSEARCHDIALOG");
  // One search dialog at a time: asking again brings the open one forward.
  if (SearchOpen && SearchDialog && IsWindow(SearchDialog)) {
    FocusSearchText(SearchDialog);
    return;
  }
  PrepareSearch(History);
  HWND dialog = CreateSearchWindow();
  if (!dialog) return;
  SearchOpen = true;
  SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&SearchDialogProc));
  SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(dialog), 0);
  SendMessageW(dialog, WM_SIZE, SIZE_RESTORED,
               MAKELPARAM(MainScale(ClientWidth), MainScale(ClientHeight)));
  ShowWindow(dialog, SW_SHOW);
  RedrawWindow(dialog, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RunSearchLoop();
}

INT_PTR CALLBACK SearchDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      FocusSearchText(window);
      break;
    case WM_DESTROY:
      SearchOpen = false;
      break;
    case WM_COMMAND:
      OnCommand(window, LOWORD(wParam));
      break;
    default:
      break;
  }
  // Zero leaves the default handling to the dialog manager, which turns WM_CLOSE into an IDCANCEL
  // command; the caption's close button thus reaches DestroyWindow through OnCommand.
  return 0;
}

}  // namespace scrapkeep
