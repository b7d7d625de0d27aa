// The offer to keep the history in UTF-8, made once when a capture in the system's code page
// lost characters: Yes converts the history, No keeps the code page and is remembered.
#pragma once

#include "platform/win.h"

namespace scrapkeep {

// A new window's run: not asked yet, and no loss noted before it.
void ForgetUtf8Offer();
// After captures are shown: when one lost characters and the question was never answered, the
// offer is made soon, once no other box of the program is open.
void OfferUtf8AfterLoss();
// WM_OfferUtf8 and the offer's timer: asks now, or waits while a box of the program is open.
void OnOfferUtf8();
// The timer with which the offer waits for the other boxes to close.
inline constexpr UINT_PTR OfferUtf8Timer = 41;

}  // namespace scrapkeep
