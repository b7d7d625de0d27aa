#include "settings/list_font.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "app/box_placement.h"
#include "app/dpi.h"
#include "app/main_handles.h"
#include "app/script_fonts.h"
#include "app/trace.h"
#include "platform/handles.h"
#include "platform/late_libraries.h"
#include "settings/numbers.h"
#include "settings/settings_file.h"

namespace scrapkeep {

namespace {

FontHandle ListFont;
// The font that ListFont replaced, kept until the list has been given the new one.
FontHandle RetiredListFont;

constexpr int FontDialogOffset = 100;

// A font height in pixels from a point size, kept within what a font can take: far above any
// screen, and below the sizes at which text metrics overflow.
constexpr double MaxFontHeight = 16384;
LONG FontHeight(double pixels) {
  return static_cast<LONG>(std::clamp(pixels, -MaxFontHeight, MaxFontHeight));
}

// The main window's DPI: the screen's, or that of the monitor the window is on.
int ScreenPixelsPerInch() {
  return static_cast<int>(MainDpi());
}

// FontAttr is a set of bits: 1 bold, 2 italic, 4 underline, 8 strikeout. A value of 5 gives a
// bold, underlined font.
void FillStyle(LOGFONTW& lf) {
  lf.lfWeight = (Settings.FontAttr & 1) ? 700 : 400;
  lf.lfItalic = (Settings.FontAttr & 2) ? TRUE : FALSE;
  lf.lfUnderline = (Settings.FontAttr & 4) ? TRUE : FALSE;
  lf.lfStrikeOut = (Settings.FontAttr & 8) ? TRUE : FALSE;
  lstrcpynW(lf.lfFaceName, Settings.FontName, 32);  // 31 characters and the zero
}

// Makes ListFont from the options; the list gets it from ReapplyListFont.
void MakeListFont() {
  LOGFONTW lf{};
  const int points = Settings.FontSize == 0 ? 8 : Settings.FontSize;
  lf.lfHeight =
      -FontHeight(RoundHalfEven(static_cast<double>(ScreenPixelsPerInch()) * points / 72.0));
  FillStyle(lf);
  lf.lfCharSet = ANSI_CHARSET;
  FitFontToHistoryText(lf);
  FontHandle font(CreateFontIndirectW(&lf));
  if (!font.Valid()) return;
  RetiredListFont = std::move(ListFont);
  ListFont = std::move(font);
}

UINT_PTR CALLBACK FontDialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    ApplyIntendedGeometry(dialog);
    PlaceBesideMainWindow(dialog, FontDialogOffset, FontDialogOffset);
    SetForegroundWindow(dialog);
  }
  return 0;
}

bool ReshapeFontDialog(HWND, const std::wstring& name, CREATESTRUCTW& cs) {
  if (name != L"#32770") return false;
  cs.cy -= MainScale(165);
  cs.cx -= MainScale(10);
  return true;
}

}  // namespace

void ApplyListFont() {
  MakeListFont();
  ReapplyListFont();
  // The status bar shows the newest record's stamp: in UTF-8 in a font that draws every script.
  if (StatusBar)
    if (const HFONT field = HistoryTextFieldFont(MainDpi()))
      SendMessageW(StatusBar, WM_SETFONT, reinterpret_cast<WPARAM>(field), TRUE);
}

void ReapplyListFont() {
  if (ListView && ListFont.Valid())
    SendMessageW(ListView, WM_SETFONT, reinterpret_cast<WPARAM>(ListFont.Get()), TRUE);
  // SendMessageW has returned, so the list has already taken the new font and no longer draws with
  // the old one.
  RetiredListFont.Close();
}

LRESULT CALLBACK FontDialogHook(int code, WPARAM wParam, LPARAM lParam) {
  return ReshapingHook(code, wParam, lParam, ReshapeFontDialog);
}

void SelectListFont() {
  Trace("SELECTLISTFONT");
  LOGFONTW lf{};
  lf.lfHeight =
      -FontHeight(std::trunc(static_cast<double>(Settings.FontSize) * ScreenPixelsPerInch() / 72));
  FillStyle(lf);
  CHOOSEFONTW cf{};
  cf.lStructSize = sizeof(cf);
  cf.hwndOwner = MainDialog;
  cf.lpLogFont = &lf;
  cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_NOSIMULATIONS | CF_FORCEFONTEXIST |
             CF_ENABLEHOOK;
  cf.lpfnHook = FontDialogProc;
  BOOL chosen = FALSE;
  {
    const ScopedThreadHook hook(FontDialogHook);
    chosen = ChooseFontLate(&cf);
  }
  if (!chosen || lf.lfFaceName[0] == L'\0') return;
  int attr = 0;
  if (lf.lfWeight >= 700) attr |= 1;
  if (lf.lfItalic) attr |= 2;
  if (lf.lfUnderline) attr |= 4;
  if (lf.lfStrikeOut) attr |= 8;
  SetText(Settings.FontName, lf.lfFaceName);
  Settings.FontSize = static_cast<int>(RoundHalfEven(cf.iPointSize / 10.0));
  Settings.FontAttr = attr;
  MakeListFont();
}

}  // namespace scrapkeep
