// The number reader takes any text without fault and its integer forms stay consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::wstring text;
  for (std::size_t i = 0; i + 1 < size; i += 2)
    text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  const double v = scrapkeep::ReadNumber(text);
  const std::int32_t i = scrapkeep::ReadInteger(text);
  scrapkeep::ReadUnsigned(text);
  if (v == v && v > -1e9 && v < 1e9 && (i - v > 0.5 || v - i > 0.5)) std::abort();
  // A number's own text reads back as the number.
  if (scrapkeep::ReadInteger(scrapkeep::NumberText(i)) != i) std::abort();
  return 0;
}
