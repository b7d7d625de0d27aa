#include "commands/toolbar.h"

namespace scrapkeep {

HWND Toolbar = nullptr;
HIMAGELIST ToolbarImages = nullptr;

// Built with the command surfaces.
void CreateToolbar() {}
std::wstring ToolTipText(int) { return {}; }

}  // namespace scrapkeep
