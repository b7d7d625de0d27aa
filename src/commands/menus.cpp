#include "commands/menus.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "app/main_handles.h"
#include "app/trace.h"
#include "commands/command_ids.h"
#include "commands/toolbar.h"
#include "settings/numbers.h"
#include "settings/settings_file.h"
#include "view/history_list.h"

namespace scrapkeep {

HMENU RecordMenu = nullptr;
HMENU SettingsMenu = nullptr;
HACCEL Accelerators = nullptr;

namespace {

struct MenuEntry {
  const wchar_t* text;  // "-" makes a separator
  int id;
};

const MenuEntry RecordMenuEntries[] = {
    {L"Copy History Item to Clipboard", ID_CopyItem},
    {L"Save History Item As ...", ID_SaveItemAs},
    {L"-", ID_Separator},
    {L"Delete History Item", ID_DeleteItem},
    {L"-", ID_Separator},
    {L"Wrap History Item Now", ID_WrapItemNow},
    {L"Make Most Recent", ID_MakeMostRecent},
    {L"-", ID_Separator},
    {L"View History Item in MsgBox", ID_ViewInMsgBox},
    {L"View History Item in Default Text Client", ID_ViewInTextClient},
    {L"-", ID_Separator},
    {L"Open Path", ID_OpenPath},
    {L"-", ID_Separator},
};

const MenuEntry SettingsMenuEntries[] = {
    {L"System Tray", ID_SystemTray},
    {L"AutoCapture", ID_AutoCapture},
    {L"Show Context Lines", ID_ShowContext},
    {L"Application On Top", ID_AppOnTop},
    {L"Ask Before Clear/Reduce/Delete", ID_AskBeforeClear},
    {L"Most Recent On Top", ID_RecentOnTop},
    {L"Wrap Long Lines As Received", ID_TextWrap},
    {L"Show CheckBoxes", ID_ShowCheckBoxes},
    {L"-", ID_Separator},
    {L"Check All", ID_CheckAll},
    {L"UnCheck All", ID_UncheckAll},
    {L"-", ID_Separator},
    {L"Open Copy of History File", ID_OpenHistoryCopy},
    {L"Clear History", ID_ClearHistory},
    {L"Paste Clipboard Content", ID_PasteClipboard},
    {L"Reduce History", ID_ReduceHistory},
    {L"-", ID_Separator},
    {L"Select Font", ID_SelectFont},
    {L"-", ID_Separator},
    {L"Set Context Size", ID_SetContextSize},
    {L"Set Reduce History Count", ID_SetReduceCount},
    {L"Set Wrap Line Length", ID_SetWrapLineLength},
    {L"-", ID_Separator},
    {L"Online Help", ID_OnlineHelp},
    {L"-", ID_Separator},
    {L"Exit", ID_Exit},
};

const ACCEL AcceleratorEntries[] = {
    {FVIRTKEY, VK_F1, ID_OnlineHelp},
    {FVIRTKEY, VK_F3, ID_ToolSearch},
    {FVIRTKEY | FCONTROL, 'D', ID_ToggleDebug},
    {FVIRTKEY | FCONTROL, 'E', ID_OpenHistoryFile},
    {FVIRTKEY | FCONTROL, 'F', ID_ToolSearch},
    {FVIRTKEY | FCONTROL, 'M', ID_CompactWindow},
    {FVIRTKEY | FCONTROL, 'R', ID_Reload},
    {FVIRTKEY | FCONTROL, 'S', ID_SystemTray},
    {FVIRTKEY | FCONTROL, 'U', ID_Unselect},
    {FVIRTKEY | FCONTROL, 'X', ID_Exit},
    {FVIRTKEY | FCONTROL, 'L', ID_LoadSampleData},
    // The settings menu from the keyboard: F2 is free in the list and the dialogs, and it sits
    // beside the program's other function keys, F1 (help) and F3 (search).
    {FVIRTKEY, VK_F2, ID_ShowSettingsMenu},
};

// Appends each entry as an enabled, unchecked string item; "-" becomes a separator without id.
template <std::size_t N>
HMENU BuildMenu(const MenuEntry (&entries)[N]) {
  const HMENU menu = CreatePopupMenu();
  for (const MenuEntry& entry : entries) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE;
    // The view compares characters; comparing the two pointers would depend on how the literals
    // are stored. A separator leaves MIIM_STRING out of the mask and keeps wID at 0, so the
    // ID_Separator in the tables does not reach the menu.
    if (std::wstring_view(entry.text) == L"-") {
      info.fType = MFT_SEPARATOR;
    } else {
      info.fMask |= MIIM_STRING;
      info.fType = MFT_STRING;
      info.fState = MFS_ENABLED | MFS_UNCHECKED;
      info.wID = static_cast<UINT>(entry.id);
      // The structure wants a writable pointer because it also serves for reading. Inserting only
      // reads the text, and the menu keeps its own copy.
      info.dwTypeData = const_cast<wchar_t*>(entry.text);
    }
    // TRUE makes the second argument a position, and the current item count is the position after
    // the last item: with three items present, the next goes in at 3. This keeps the order of the
    // table.
    InsertMenuItemW(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &info);
  }
  return menu;
}

// FALSE looks the item up by command id, so entries may move in the table without a change here.
// Only MIIM_STRING is in the mask, which leaves the item's id and its check mark as they are.
void SetItemText(HMENU menu, int id, const std::wstring& text) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_STRING;
  info.dwTypeData = const_cast<wchar_t*>(text.c_str());
  SetMenuItemInfoW(menu, static_cast<UINT>(id), FALSE, &info);
}

// The menu runs its own message loop until it closes; a choice arrives later as WM_COMMAND.
// Returns whether the main window survived that loop.
bool TrackMenu(HMENU menu, UINT flags, int x, int y) {
  if (!menu || !MainDialog || !IsWindow(MainDialog)) return false;
  TrackPopupMenu(menu, flags, x, y, 0, MainDialog, nullptr);
  // MainDialog is read afresh, since a message handled while the menu was open may have destroyed
  // the window.
  return MainDialog && IsWindow(MainDialog);
}

// The point of a WM_CONTEXTMENU from the keyboard (Shift+F10, the Menu key): (-1, -1).
bool FromKeyboard(LPARAM point) {
  return PointX(point) == -1 && PointY(point) == -1;
}

// Where the record menu opens from the keyboard: below the selected row's label, at its left
// edge, with the row scrolled into view first; kept inside the list's client area, whose
// top-left corner stands in when there is no row to open beside. In screen coordinates.
POINT BesideSelectedRow() {
  RECT client{};
  GetClientRect(ListView, &client);
  POINT at{client.left, client.top};
  if (const int row = SelectedRow()) {
    SendMessageW(ListView, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row - 1), FALSE);
    RECT label{};
    label.left = LVIR_LABEL;
    if (SendMessageW(ListView, LVM_GETITEMRECT, static_cast<WPARAM>(row - 1),
                     reinterpret_cast<LPARAM>(&label))) {
      at.x = std::clamp(label.left, client.left, std::max(client.left, client.right - 1));
      at.y = std::clamp(label.bottom, client.top, std::max(client.top, client.bottom));
    }
  }
  ClientToScreen(ListView, &at);
  return at;
}

}  // namespace

void CreatePopupMenus() {
  Trace("CREATEPOPUPMENUS");
  RecordMenu = BuildMenu(RecordMenuEntries);
  SettingsMenu = BuildMenu(SettingsMenuEntries);
}

// The captions in the table carry no value, so this has to run after the menu is built and again
// after one of the three settings changes. With a ContextSize of 5 the first caption ends in
// "(5)". Before the menu exists the call does nothing.
void RefreshValueItems() {
  Trace("REFRESHVALUEITEMS");
  if (!SettingsMenu) return;
  SetItemText(SettingsMenu, ID_SetContextSize,
              L"Set Context Size (" + NumberText(Settings.ContextSize) + L")");
  SetItemText(SettingsMenu, ID_SetReduceCount,
              L"Set Reduce History Item Count (" + NumberText(Settings.MaxItems) + L")");
  SetItemText(SettingsMenu, ID_SetWrapLineLength,
              L"Set Wrap Line Length (" + NumberText(Settings.WrapLineLength) + L")");
}

void BuildAccelerators() {
  Trace("BUILDACCELERATORS");
  // Releasing the earlier table first lets this be called repeatedly without leaking a handle.
  if (Accelerators) DestroyAcceleratorTable(Accelerators);
  Accelerators = CreateAcceleratorTableW(const_cast<ACCEL*>(AcceleratorEntries),
                                         static_cast<int>(std::size(AcceleratorEntries)));
}

void ShowRecordMenu(LPARAM point) {
  // The chosen command acts on the row selected now, whatever a capture selects meanwhile; when
  // that row's record has changed or gone, the command is a beep and changes nothing.
  const PinnedSelection pin;
  if (!RecordMenu || !MainDialog || !IsWindow(MainDialog)) return;
  POINT at{PointX(point), PointY(point)};
  if (FromKeyboard(point) && ListView) at = BesideSelectedRow();
  const int command = static_cast<int>(
      TrackPopupMenu(RecordMenu, TPM_RETURNCMD, at.x, at.y, 0, MainDialog, nullptr));
  if (!command || !MainDialog || !IsWindow(MainDialog)) return;
  if (PinnedRecordGone())
    MessageBeep(0);
  else
    SendMessageW(MainDialog, WM_COMMAND, static_cast<WPARAM>(command), 0);
}

void ShowSettingsMenuBelowButton() {
  if (!Toolbar) return;
  RECT button{};
  SendMessageW(Toolbar, TB_GETRECT, ID_ToolSettings, reinterpret_cast<LPARAM>(&button));
  // A window too narrow to show the button (the compact size) has the menu open below the
  // toolbar's left end rather than beyond the window's edge.
  RECT bar{};
  GetClientRect(Toolbar, &bar);
  if (button.left >= bar.right) button.left = bar.left;
  MapWindowPoints(Toolbar, HWND_DESKTOP, reinterpret_cast<POINT*>(&button), 2);
  TrackMenu(SettingsMenu, 0, button.left, button.bottom);
}

void ShowSettingsMenuFromTray(POINT at, HWND owner) {
  // Without the foreground the menu would take no keys and would not close when the user clicks
  // elsewhere.
  SetForegroundWindow(owner);
  if (owner == MainDialog) {
    if (TrackMenu(SettingsMenu, TPM_RIGHTALIGN | TPM_BOTTOMALIGN, at.x, at.y))
      PostMessageW(MainDialog, WM_NULL, 0, 0);
    return;
  }
  // Another owner hands the choice back; it is the main window's command, which arrives as from
  // the window's own menu.
  const int command = static_cast<int>(TrackPopupMenu(
      SettingsMenu, TPM_RIGHTALIGN | TPM_BOTTOMALIGN | TPM_RETURNCMD, at.x, at.y, 0, owner, nullptr));
  if (IsWindow(owner)) PostMessageW(owner, WM_NULL, 0, 0);
  if (command && MainDialog && IsWindow(MainDialog))
    PostMessageW(MainDialog, WM_COMMAND, static_cast<WPARAM>(command), 0);
}

}  // namespace scrapkeep
