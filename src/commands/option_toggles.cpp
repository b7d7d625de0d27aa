#include "commands/option_toggles.h"

#include "app/control_ids.h"
#include "app/main_handles.h"
#include "app/trace.h"
#include "capture/clipboard_capture.h"
#include "commands/captures.h"
#include "commands/command_ids.h"
#include "commands/menus.h"
#include "commands/toolbar.h"
#include "mainwindow/layout.h"
#include "mainwindow/maintenance.h"
#include "platform/win.h"
#include "settings/settings_file.h"
#include "view/history_list.h"
#include "view/search_dialog.h"

namespace scrapkeep {

namespace {

void PostButtonState(int id, int flag) {
  if (!Toolbar) return;
  const LPARAM state = TBSTATE_ENABLED | (flag == 1 ? TBSTATE_CHECKED : 0);
  PostMessageW(Toolbar, TB_SETSTATE, id, MAKELPARAM(state, 0));
}

void SetItemCheck(int id, int flag) {
  if (!SettingsMenu) return;
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_STATE;
  info.fState = flag == 1 ? MFS_CHECKED : (MFS_UNCHECKED | MFS_ENABLED);
  SetMenuItemInfoW(SettingsMenu, static_cast<UINT>(id), FALSE, &info);
}

void Flip(std::int32_t& flag) {
  flag ^= 1;
}

}  // namespace

void SetMenuChecks() {
  Trace("SETMENUCHECKS");
  PostButtonState(ID_ToolAutoCapture, Settings.AutoCapture);
  PostButtonState(ID_ToolContext, Settings.ShowContext);
  SetItemCheck(ID_SystemTray, Settings.SysTray);
  SetItemCheck(ID_AutoCapture, Settings.AutoCapture);
  SetItemCheck(ID_AppOnTop, Settings.AppOnTop);
  SetItemCheck(ID_RecentOnTop, Settings.RecentOnTop);
  SetItemCheck(ID_ShowContext, Settings.ShowContext);
  SetItemCheck(ID_TextWrap, Settings.TextWrap);
  SetItemCheck(ID_AskBeforeClear, Settings.Ask);
  SetItemCheck(ID_ShowCheckBoxes, Settings.ShowCheckBoxes);
  if (SearchDialog && IsWindow(SearchDialog))
    SendDlgItemMessageW(SearchDialog, IDC_CaseSensitive, BM_SETCHECK,
                        Settings.CaseSensitive == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
}

void SwitchSysTray() {
  Flip(Settings.SysTray);
  SetMenuChecks();
  ManageSystemTray();
}

void SwitchAutoCapture() {
  Flip(Settings.AutoCapture);
  SetMenuChecks();
  if (Settings.AutoCapture == 1)
    ShowCaptures(JoinClipboardChain());
  else
    ShowCaptures(LeaveClipboardChain());
}

void SwitchShowContext() {
  Flip(Settings.ShowContext);
  SetMenuChecks();
  LoadListKeepingRecord();
}

void SwitchRecentOnTop() {
  Flip(Settings.RecentOnTop);
  SetMenuChecks();
  LoadList();
  HighlightMostRecent();
}

void SwitchAppOnTop() {
  Flip(Settings.AppOnTop);
  SetMenuChecks();
  SetOnTop();
}

void SwitchTextWrap() {
  Flip(Settings.TextWrap);
  SetMenuChecks();
}

void SwitchAsk() {
  Flip(Settings.Ask);
  SetMenuChecks();
}

void SwitchShowCheckBoxes() {
  Flip(Settings.ShowCheckBoxes);
  ApplyListStyle();
  ResizeWindow();
  SetMenuChecks();
}

void SwitchDebug() {
  Settings.Debug ^= 1u;
}

}  // namespace scrapkeep
