#include "app/dpi_scale.h"

namespace scrapkeep {

namespace {

// value * num / den, rounded to the nearest integer with halves away from zero.
int MulDivRounded(int value, unsigned num, unsigned den) {
  const long long product = static_cast<long long>(value) * num;
  const long long half = den / 2;
  const long long q = product >= 0 ? (product + half) / den : -((-product + half) / den);
  return static_cast<int>(q);
}

}  // namespace

int Scale(int px96, unsigned dpi) {
  if (dpi == 0 || dpi == BaseDpi) return px96;
  return MulDivRounded(px96, dpi, BaseDpi);
}

int Unscale(int px, unsigned dpi) {
  if (dpi == 0 || dpi == BaseDpi) return px;
  return MulDivRounded(px, BaseDpi, dpi);
}

}  // namespace scrapkeep
