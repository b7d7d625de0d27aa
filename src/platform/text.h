// Conversions between the program's ANSI texts and the platform's UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace scrapkeep {

std::string AnsiFromWide(std::wstring_view text);
std::wstring WideFromAnsi(std::string_view text);

// A text passed through the ANSI code page and back: unrepresentable characters become "?".
std::wstring ThroughAnsi(std::wstring_view text);

}  // namespace scrapkeep
