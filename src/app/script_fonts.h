// The fonts of the fields that show the history's text (the list, the search field, the status
// bar). In UTF-8 the history holds any script, so these fonts are made so that the font mapper
// and font linking find every glyph the installed fonts hold; in the system's code page they are
// made as they always were.
#pragma once

#include "platform/win.h"

namespace scrapkeep {

// In UTF-8: the font's character set becomes DEFAULT_CHARSET, and a face that the mapper gives as
// a raster font (such as "MS Sans Serif", whose raster faces hold one code page each and take no
// font links) gives way to the TrueType face of its kind that does: "Microsoft Sans Serif", or
// "Courier New" for a fixed-pitch face. In the system's code page the font is left as it is.
void FitFontToHistoryText(LOGFONTW& lf);

// In UTF-8, the dialogs' font ("MS Sans Serif", 8 points) at the given DPI fitted as above, for
// the search field and the status bar; kept for the run. Null in the system's code page, where
// they keep the dialog's own font.
HFONT HistoryTextFieldFont(UINT dpi);

}  // namespace scrapkeep
