// Pixel figures are given at 96 DPI and scaled to a window's DPI: the arithmetic, free of the
// platform.
#pragma once

namespace scrapkeep {

inline constexpr unsigned BaseDpi = 96;

// A length in pixels at 96 DPI, at the given DPI: rounded to the nearest pixel, halves away
// from zero. At 96 DPI (or a DPI of 0, which no screen has) the figure is returned unchanged.
int Scale(int px96, unsigned dpi);
// The inverse: a length at the given DPI, in pixels at 96 DPI. At 96 DPI and above,
// Unscale(Scale(v)) is v for every v.
int Unscale(int px, unsigned dpi);

}  // namespace scrapkeep
