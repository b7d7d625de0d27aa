#include "app/script_fonts.h"

#include <map>

#include "app/dpi.h"
#include "platform/handles.h"
#include "platform/text.h"

namespace scrapkeep {

namespace {

// Whether the mapper gives the font as a raster font: neither TrueType nor any other outline.
bool MapsToRasterFont(const LOGFONTW& lf, bool& fixedPitch) {
  const FontHandle font(CreateFontIndirectW(&lf));
  if (!font.Valid()) return false;
  const WindowDC screen(nullptr);
  const SelectedObject selected(screen.Get(), font.Get());
  TEXTMETRICW tm{};
  if (!GetTextMetricsW(screen.Get(), &tm)) return false;
  // TMPF_FIXED_PITCH set means a variable pitch.
  fixedPitch = (tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;
  return (tm.tmPitchAndFamily & (TMPF_VECTOR | TMPF_TRUETYPE)) == 0;
}

}  // namespace

void FitFontToHistoryText(LOGFONTW& lf) {
  if (!TextIsUtf8()) return;
  lf.lfCharSet = DEFAULT_CHARSET;
  bool fixedPitch = false;
  if (MapsToRasterFont(lf, fixedPitch))
    lstrcpynW(lf.lfFaceName, fixedPitch ? L"Courier New" : L"Microsoft Sans Serif", LF_FACESIZE);
}

HFONT HistoryTextFieldFont(UINT dpi) {
  if (!TextIsUtf8()) return nullptr;
  // One a DPI, kept while the fields may hold it.
  static std::map<UINT, FontHandle> fonts;
  FontHandle& font = fonts[dpi];
  if (!font.Valid()) {
    LOGFONTW lf = DialogLogFont(dpi);
    FitFontToHistoryText(lf);
    font = FontHandle(CreateFontIndirectW(&lf));
  }
  return font.Get();
}

}  // namespace scrapkeep
