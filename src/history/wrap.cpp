#include "history/wrap.h"

#include <cstdint>

namespace scrapkeep {
namespace {

std::wstring_view StripLeadingBlanks(std::wstring_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == L' ') ++i;
  return s.substr(i);
}

}  // namespace

std::wstring WrapTextWide(std::wstring_view text, int width) {
  // The length test treats the width as unsigned, so a negative width takes everything at once.
  const auto limit = static_cast<std::uint32_t>(width);
  std::wstring_view rest = text;
  std::wstring out;
  out.reserve(text.size() + text.size() / 8 + 2);

  for (;;) {
    std::wstring_view piece;
    if (rest.size() <= limit) {
      piece = rest;
      rest = {};
    } else if (width != 0) {
      // A blank at position width, then backwards down to 1; position 0 is never a break.
      for (std::size_t k = limit; k >= 1; --k) {
        if (rest[k] == L' ') {
          piece = rest.substr(0, k);
          rest.remove_prefix(k);
          break;
        }
      }
    }
    if (piece.empty()) break;
    out.append(L"\r\n");
    out.append(StripLeadingBlanks(piece));
    if (rest.empty()) break;
  }

  std::size_t lead = 0;
  while (out.size() >= lead + 2 && out[lead] == L'\r' && out[lead + 1] == L'\n') lead += 2;
  out.erase(0, lead);

  if (!rest.empty()) {
    if (!out.empty()) out.append(L"\r\n");
    out.append(StripLeadingBlanks(rest));
  }
  return out;
}

}  // namespace scrapkeep
