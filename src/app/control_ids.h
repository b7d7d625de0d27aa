// Identifiers of the controls of the main window and of the search dialog.
#pragma once

namespace scrapkeep {

enum ControlId : int {
  IDC_ListView = 500,
  IDC_Toolbar = 501,
  IDC_StatusBar = 502,
  IDC_FindLabel = 550,
  IDC_SearchButton = 551,
  IDC_SearchText = 552,
  IDC_CaseSensitive = 553,
};

}  // namespace scrapkeep
