#include "app/screen_fit.h"

#include <algorithm>
#include <vector>

namespace scrapkeep {

bool Meets(const Area& a, const Area& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

namespace {

// The start of a span of the given length moved into [low, high), keeping its length; a span
// longer than the room starts at low.
long ShiftSpan(long start, long length, long low, long high) {
  if (start + length > high) start = high - length;
  return std::max(start, low);
}

}  // namespace

Area ShiftInto(const Area& box, const Area& area) {
  const long width = box.right - box.left;
  const long height = box.bottom - box.top;
  const long left = ShiftSpan(box.left, width, area.left, area.right);
  const long top = ShiftSpan(box.top, height, area.top, area.bottom);
  return {left, top, left + width, top + height};
}

Area FitInto(const Area& box, const Area& area) {
  Area cut = box;
  cut.right = cut.left + std::min(box.right - box.left, area.right - area.left);
  cut.bottom = cut.top + std::min(box.bottom - box.top, area.bottom - area.top);
  return ShiftInto(cut, area);
}

Area KeepSeenPartInside(const Area& outer, const Area& seen, const Area& area) {
  if (FitInto(seen, area) == seen) return outer;
  return FitInto(outer, area);
}

std::wstring NotShownLine(std::size_t lines, std::size_t characters) {
  return L"(" + std::to_wstring(lines) + (lines == 1 ? L" more line and " : L" more lines and ") +
         std::to_wstring(characters) + (characters == 1 ? L" character" : L" characters") +
         L" not shown)";
}

namespace {

std::size_t CharactersWithoutLineEnds(std::wstring_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](wchar_t c) { return c != L'\r' && c != L'\n'; }));
}

std::size_t LinesIn(std::wstring_view text) {
  if (text.empty()) return 0;
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), L'\n')) +
         (text.back() == L'\n' ? 0 : 1);
}

// The text of the first kept characters with its last line.
std::wstring CutText(std::wstring_view text, std::size_t keep) {
  std::wstring_view shown = text.substr(0, keep);
  std::size_t restStart = keep;
  // The line end after the shown part belongs to neither part.
  if (restStart < text.size() && text[restStart] == L'\r') ++restStart;
  if (restStart < text.size() && text[restStart] == L'\n') ++restStart;
  if (!shown.empty() && shown.back() == L'\r') shown.remove_suffix(1);
  const std::wstring_view rest = text.substr(restStart);
  std::wstring out(shown);
  if (!out.empty()) out += L"\r\n";
  // A cut inside a line leaves the rest of that line as one more line not shown.
  out += NotShownLine(LinesIn(rest), CharactersWithoutLineEnds(rest));
  return out;
}

// The largest n in [0, high] for which ok(n) holds, ok(0) assumed.
std::size_t LargestThatHolds(std::size_t high, const std::function<bool(std::size_t)>& ok) {
  std::size_t low = 0;
  while (low < high) {
    const std::size_t mid = low + (high - low + 1) / 2;
    if (ok(mid))
      low = mid;
    else
      high = mid - 1;
  }
  return low;
}

}  // namespace

std::wstring TextThatFits(std::wstring_view text, std::size_t maxLines,
                          const std::function<bool(std::wstring_view)>& fits) {
  // Where each of the first lines ends (the index of its line end, or the text's end).
  std::vector<std::size_t> ends;
  std::size_t pos = 0;
  while (ends.size() <= maxLines && pos < text.size()) {
    const std::size_t lf = text.find(L'\n', pos);
    if (lf == std::wstring_view::npos) {
      ends.push_back(text.size());
      break;
    }
    ends.push_back(lf > pos && text[lf - 1] == L'\r' ? lf - 1 : lf);
    pos = lf + 1;
  }
  const bool whole = ends.size() <= maxLines &&
                     (pos >= text.size() || (!ends.empty() && ends.back() == text.size()));
  if (whole && fits(text)) return std::wstring(text);
  const std::size_t tried = std::min(ends.size(), maxLines);
  const std::size_t lines = LargestThatHolds(
      tried, [&](std::size_t n) { return n < ends.size() && fits(CutText(text, ends[n - 1])); });
  if (lines > 0) return CutText(text, ends[lines - 1]);
  const std::size_t firstEnd = ends.empty() ? 0 : ends[0];
  const std::size_t chars = LargestThatHolds(std::min<std::size_t>(firstEnd, 1u << 16),
                                             [&](std::size_t n) { return fits(CutText(text, n)); });
  return CutText(text, chars);
}

}  // namespace scrapkeep
