/*
 * Pads the number in a local buffer and appends the text unchanged: 42 and "Exit" give "000042
 * Exit".
 */
#include "app/trace_line.h"

#include <cstdio>

namespace scrapkeep {

std::string TraceLine(unsigned long number, std::string_view text) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%06lu", number);
  std::string line = digits;
  line += "  ";
  line += text;
  return line;
}

}  // namespace scrapkeep
