// The pick window: opened by the global key at the text caret of the window in front, it lists
// the records newest first, narrows them as the user types, and pastes the one chosen into that
// window. Its rows are the list's row model over History and its filter is the search's scan.
#pragma once

#include "platform/win.h"

namespace scrapkeep {

// The global key was pressed: opens the pick window, or closes it when it is open. Does nothing
// while a box of the program (a confirmation, the value box, a report) or a menu is open.
void OnPickHotkey();

// Makes the pick window, hidden, so that the key's first press shows it as quickly as the
// others: called once the key is registered.
void PreparePickWindow();

// What the thread's message loops do with a message, asked before anything else.
enum class PickMessage {
  NotItsOwn,  // not for the pick window: handled as before
  Done,       // one of its keys, taken
  Dispatch,   // for its controls: translated and dispatched, and no accelerator of the main window
};
PickMessage PickPreTranslate(const MSG& msg);

// The pick window (null before its first opening) and whether it is open.
HWND PickWindow();
bool PickWindowOpen();

// At the end of the main window: the pick window goes, with what it holds.
void DestroyPickWindow();

}  // namespace scrapkeep
