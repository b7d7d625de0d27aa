// The on/off options: their switches and the displays that show their state.
#pragma once

namespace scrapkeep {

// Brings the settings menu's check marks, the two toolbar check buttons and the search
// dialog's case box into line with Settings.
void SetMenuChecks();

// Each switch flips its flag, refreshes the displays, then applies the option at once.
void SwitchSysTray();
void SwitchAutoCapture();
void SwitchShowContext();
void SwitchRecentOnTop();
void SwitchAppOnTop();
void SwitchTextWrap();
void SwitchAsk();
void SwitchShowCheckBoxes();
void SwitchDebug();

}  // namespace scrapkeep
