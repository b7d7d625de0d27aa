// The toolbar from the keyboard: a tab stop of the main window whose buttons the keys work.
#pragma once

namespace scrapkeep {

// Makes the toolbar a tab stop and gives it its keys: while it has the focus one button is hot
// (drawn raised), the arrows, Home and End move that, Space or Enter press it (a check button
// flips its option), and Escape gives the focus back to the list.
void PrepareToolbarKeys();

}  // namespace scrapkeep
