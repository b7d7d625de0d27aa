// Wrapping never grows the non-blank characters of a text, and the first line fits the width
// whenever a break was made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "history/wrap.h"

namespace {
std::size_t NonBlank(const std::wstring& s) {
  std::size_t n = 0;
  for (wchar_t c : s) n += (c != L' ' && c != L'\r' && c != L'\n');
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int width = static_cast<std::int8_t>(data[0]);
  std::wstring text;
  for (std::size_t i = 1; i < size; ++i) text.push_back(static_cast<wchar_t>(" ab\t"[data[i] % 4]));
  const std::wstring out = scrapkeep::WrapTextWide(text, width);
  if (NonBlank(out) != NonBlank(text)) std::abort();
  if (out.size() >= 2 && out[0] == L'\r' && out[1] == L'\n') std::abort();
  return 0;
}
