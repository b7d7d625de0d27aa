// Reading and writing the clipboard's Unicode text.
#pragma once

#include <string>

#include "platform/win.h"

namespace scrapkeep {

// Reads CF_UNICODETEXT up to its first NUL. False when the clipboard cannot be opened, holds
// no text, or its owner marked the content as not to be kept by clipboard histories, or the
// owner is one of the programs never recorded.
bool ReadClipboardText(std::wstring& text);

// The same from a clipboard that the caller holds open.
bool ReadHeldClipboardText(std::wstring& text);

// Whether the clipboard's current content is marked as not to be kept (password managers).
// The clipboard must be open.
bool ClipboardContentExcluded();
// CF_UNICODETEXT up to its first NUL from a clipboard held open, with no check of its owner
// or its marks. False when it holds no text.
bool ReadHeldTextOnly(std::wstring& text);

// Empties the clipboard. Both writes wait for another holder of the clipboard as the reading
// does, and report through the error report, under the procedure's name, when it stays held.
void EmptyClipboardNow(const char* procedure = "CopyToClipboard");

// Places a text on the clipboard as CF_UNICODETEXT in movable global memory.
void PlaceClipboardText(const std::wstring& text, const char* procedure = "CopyToClipboard");

}  // namespace scrapkeep
