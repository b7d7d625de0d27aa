// The program's one number-to-text form and its reader of numbers in text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace scrapkeep {

// Decimal with one leading blank for zero and positive values, "-" for negative ones (" 5", "-4").
std::wstring NumberText(long long value);

// Skips leading blanks, tabs, CR and LF and takes the longest leading decimal number
// (sign, digits, decimal fraction); a text without one reads as 0.
double ReadNumber(std::wstring_view text);

// Rounds to the nearest integer, ties to the even one.
double RoundHalfEven(double v);

// ReadNumber rounded to the nearest integer, ties to the even one, limited to the 32-bit range.
std::int32_t ReadInteger(std::wstring_view text);

// ReadNumber rounded the same way and taken modulo 2^32, so -1 reads as 4294967295.
std::uint32_t ReadUnsigned(std::wstring_view text);

}  // namespace scrapkeep
