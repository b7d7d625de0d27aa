#include "view/search_dialog.h"

namespace scrapkeep {

HWND SearchDialog = nullptr;
bool SearchOpen = false;

// Built with the search dialog.
void ShowSearchDialog() {}
INT_PTR CALLBACK SearchDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

}  // namespace scrapkeep
