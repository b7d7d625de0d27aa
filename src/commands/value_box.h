// The small value box that asks for one value.
#pragma once

#include <string>

#include "platform/win.h"

namespace scrapkeep {

// Shows the box modally; returns the text entered (at most 255 characters) on OK, or an empty
// text when cancelled. With x or y negative the box stays centred.
std::wstring ValuePrompt(const std::wstring& prompt, const std::wstring& title,
                         const std::wstring& defaultText, int x, int y);

// The hook that reshapes the box into a compact edit field beside OK and Cancel.
LRESULT CALLBACK ValuePromptHook(int code, WPARAM wParam, LPARAM lParam);

}  // namespace scrapkeep
