/*
 * Writes integers as text and reads numbers back leniently. ReadNumber collects the characters of
 * a leading number for strtod; ReadInteger and ReadUnsigned both round its result with
 * RoundHalfEven, then one clamps to its range while the other wraps around.
 */
#include "settings/numbers.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace scrapkeep {

std::wstring NumberText(long long value) {
  if (value < 0) return std::to_wstring(value);
  return L" " + std::to_wstring(value);
}

double ReadNumber(std::wstring_view text) {
  std::size_t i = 0;
  while (i < text.size() &&
         (text[i] == L' ' || text[i] == L'\t' || text[i] == L'\r' || text[i] == L'\n'))
    ++i;
  std::string number;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
    number.push_back(static_cast<char>(text[i++]));
  std::size_t digits = 0;
  while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
    number.push_back(static_cast<char>(text[i++]));
    ++digits;
  }
  if (i < text.size() && text[i] == L'.') {
    number.push_back('.');
    ++i;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
      number.push_back(static_cast<char>(text[i++]));
      ++digits;
    }
  }
  // A lone sign or point has no digits and reads as 0, while ".5" and "5." count as numbers.
  if (digits == 0) return 0.0;
  return std::strtod(number.c_str(), nullptr);
}

// Independent of the floating-point environment.
double RoundHalfEven(double v) {
  const double floor = std::floor(v);
  const double diff = v - floor;
  if (diff > 0.5) return floor + 1.0;
  if (diff < 0.5) return floor;
  // On a tie the even neighbour wins: 2.5 stays at 2, 3.5 goes to 4, and -2.5, whose floor is -3,
  // goes to -2.
  return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

std::int32_t ReadInteger(std::wstring_view text) {
  const double v = RoundHalfEven(ReadNumber(text));
  if (std::isnan(v)) return 0;
  // The limits are tested before the cast, because casting a double outside the target's range is
  // undefined.
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

std::uint32_t ReadUnsigned(std::wstring_view text) {
  const double v = RoundHalfEven(ReadNumber(text));
  if (std::isnan(v) || std::isinf(v)) return 0;
  const double m = std::fmod(v, 4294967296.0);
  // fmod keeps the sign of v, so a negative remainder is lifted into range: -4294967298 leaves -2
  // and becomes 4294967294.
  const double wrapped = m < 0 ? m + 4294967296.0 : m;
  return static_cast<std::uint32_t>(wrapped);
}

}  // namespace scrapkeep
