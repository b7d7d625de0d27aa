// Keeping windows on a screen and long texts within a box the screen can hold: the arithmetic,
// free of the platform.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace scrapkeep {

// A rectangle in screen pixels, right and bottom exclusive.
struct Area {
  long left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Area&) const = default;
};

// Whether the two rectangles share at least one pixel.
bool Meets(const Area& a, const Area& b);
// The box moved, keeping its size, by the least distance that puts it inside the area; a box
// already inside is returned unchanged. A box wider or taller than the area keeps its left or
// top edge on the area's.
Area ShiftInto(const Area& box, const Area& area);
// As ShiftInto, but a box larger than the area is first cut to the area's size.
Area FitInto(const Area& box, const Area& area);
// A window's outer rectangle kept where it is when the part of it that must be seen (its caption
// and client area, lying within the outer one) is inside the area, even if its frame reaches past
// the area's edge. Otherwise the window is brought back whole, frame included: moved by the
// least distance that puts the outer rectangle inside the area, and cut where it is wider or
// taller than the area.
Area KeepSeenPartInside(const Area& outer, const Area& seen, const Area& area);

// The text as far as a box can show it. The text is returned unchanged when fits says it fits.
// Otherwise it keeps as many whole lines (ended by LF, or CR LF) as fit with a last line that
// tells how many lines and characters are left out; when not even the first line fits, the
// beginning of it that does. No more than maxLines lines are ever tried, so a very long text is
// never measured whole. fits must be monotonic: a text's beginning fits when the text does.
std::wstring TextThatFits(std::wstring_view text, std::size_t maxLines,
                          const std::function<bool(std::wstring_view)>& fits);

// The last line of a cut text: "(12 more lines and 3456 characters not shown)". Characters
// are counted without the line ends.
std::wstring NotShownLine(std::size_t lines, std::size_t characters);

}  // namespace scrapkeep
