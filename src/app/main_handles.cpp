/*
 * Defines the shared window handles, initially null, and fetches the executable's module handle.
 */
#include "app/main_handles.h"

namespace scrapkeep {

HWND MainDialog = nullptr;
HWND ListView = nullptr;
HWND StatusBar = nullptr;

HINSTANCE Instance() {
  return GetModuleHandleW(nullptr);
}

}  // namespace scrapkeep
