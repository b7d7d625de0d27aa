// Conversions between the program's 8-bit texts and the platform's UTF-16. The 8-bit form is
// the code page the settings name (CodePage): the system's ANSI code page by default, or another
// one such as UTF-8 (65001), for the history, the capture, the files written and the search.
#pragma once

#include <string>
#include <string_view>

namespace scrapkeep {

inline constexpr unsigned Utf8CodePage = 65001;

// The code page of every conversion below: 0 for the system's ANSI code page, or one that
// IsValidCodePage accepts; any other value stands for 0. Set from the settings once they are
// read; process-wide.
void SetTextCodePage(unsigned codePage);
// The code page in use: 0 (the system's ANSI code page) or the one set.
unsigned TextCodePage();
bool TextIsUtf8();

std::string AnsiFromWide(std::wstring_view text);
std::wstring WideFromAnsi(std::string_view text);

// The same, telling whether a character had no form in the code page and became its default
// character (never in UTF-8, which holds every character).
std::string AnsiFromWideNoting(std::wstring_view text, bool& lost);
// Up to `most` different characters of the text, in the order met, that have no form in the code
// page in use (a character outside the Basic Multilingual Plane as its two halves).
std::wstring CharactersWithoutAnsiForm(std::wstring_view text, std::size_t most);

// The same in a given code page (0 or CP_ACP: the system's ANSI one), whatever the setting.
std::string BytesFromWide(std::wstring_view text, unsigned codePage);
std::wstring WideFromBytes(std::string_view text, unsigned codePage);

// A text passed through the 8-bit form and back: unrepresentable characters become "?".
std::wstring ThroughAnsi(std::wstring_view text);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF). Pure logic.
bool ValidUtf8(std::string_view bytes);

// The bytes at the start of `bytes` that form one unit of UTF-8: a well-formed character
// (valid), or else the maximal subpart of an ill-formed one, the bytes a decoder replaces by
// one U+FFFD (at least one byte). Nothing for no bytes. Pure logic.
std::size_t Utf8UnitLength(std::string_view bytes, bool& valid);

// The longest prefix of at most `most` bytes that ends on a character's boundary of UTF-8.
std::size_t Utf8PrefixLength(std::string_view bytes, std::size_t most);

}  // namespace scrapkeep
