// The form of one line of the trace console.
#pragma once

#include <string>
#include <string_view>

namespace scrapkeep {

// The line number with at least six digits and leading zeros, two blanks, and the text.
std::string TraceLine(unsigned long number, std::string_view text);

}  // namespace scrapkeep
