// Every command identifier of the program: toolbar buttons, menu entries and keys.
#pragma once

namespace scrapkeep {

enum CommandId : int {
  ID_ToolOpen = 503,
  ID_ToolClear = 504,
  ID_ToolPaste = 505,
  ID_ToolTray = 506,
  ID_ToolAutoCapture = 507,
  ID_ToolContext = 508,
  ID_ToolSettings = 509,
  ID_ToolDelete = 510,
  ID_ToolCopy = 511,
  ID_ToolSearch = 512,
  ID_ToolReload = 513,
  ID_ToolHelp = 514,
  ID_Separator = 515,
  ID_OpenHistoryCopy = 516,
  ID_OnlineHelp = 517,
  ID_ClearHistory = 518,
  ID_SystemTray = 519,
  ID_Exit = 520,
  ID_AutoCapture = 521,
  ID_PasteClipboard = 522,
  ID_AppOnTop = 523,
  ID_ReduceHistory = 524,
  ID_OpenHistoryFile = 525,
  ID_OpenPath = 526,
  ID_ShowContext = 527,
  ID_SetContextSize = 528,
  ID_TextWrap = 529,
  ID_SetWrapLineLength = 530,
  ID_SetReduceCount = 531,
  ID_CompactWindow = 532,
  ID_ViewInTextClient = 533,
  ID_ViewInMsgBox = 534,
  ID_CopyItem = 535,
  ID_Reload = 536,
  ID_RecentOnTop = 537,
  ID_DeleteItem = 538,
  ID_SaveItemAs = 539,
  ID_WrapItemNow = 540,
  ID_MakeMostRecent = 541,
  ID_AskBeforeClear = 542,
  ID_SelectFont = 543,
  ID_Unselect = 544,
  ID_ShowCheckBoxes = 545,
  ID_LoadSampleData = 546,
  ID_ToggleDebug = 547,
  ID_CheckAll = 548,
  ID_UncheckAll = 549,
  // A key's only: opens the settings menu below the "Settings" button. Clear of the search
  // dialog's control ids (550 to 553).
  ID_ShowSettingsMenu = 560,
};

// Both bounds are inclusive and the ids between them have no gaps, 503 to 514. ID_Separator
// follows directly at 515, so a further tool id needs renumbering to keep the range whole.
inline constexpr int FirstToolId = ID_ToolOpen;
inline constexpr int LastToolId = ID_ToolHelp;

}  // namespace scrapkeep
