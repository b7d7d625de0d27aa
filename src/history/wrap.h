// Breaking a single paragraph into lines no longer than a width, at blanks.
#pragma once

#include <string>
#include <string_view>

namespace scrapkeep {

// Works on the text's UTF-16 form; the history store's ANSI wrapper converts around it.
std::wstring WrapTextWide(std::wstring_view text, int width);

}  // namespace scrapkeep
