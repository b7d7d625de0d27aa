#include "settings/list_font.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "commands/value_box.h"
#include "mainwindow/main_window.h"
#include "mainwindow/trace.h"
#include "settings/numbers.h"
#include "settings/settings_file.h"

namespace scrapkeep {

namespace {

HFONT ListFont = nullptr;

// A font height in pixels from a point size, kept within what a font can take: far above any
// screen, and below the sizes at which text metrics overflow.
constexpr double MaxFontHeight = 16384;
LONG FontHeight(double pixels) {
  return static_cast<LONG>(std::clamp(pixels, -MaxFontHeight, MaxFontHeight));
}

int ScreenPixelsPerInch() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

void FillStyle(LOGFONTW& lf) {
  lf.lfWeight = (Settings.FontAttr & 1) ? 700 : 400;
  lf.lfItalic = (Settings.FontAttr & 2) ? TRUE : FALSE;
  lf.lfUnderline = (Settings.FontAttr & 4) ? TRUE : FALSE;
  lf.lfStrikeOut = (Settings.FontAttr & 8) ? TRUE : FALSE;
  lstrcpynW(lf.lfFaceName, Settings.FontName, 32);  // 31 characters and the zero
}

UINT_PTR CALLBACK FontDialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    ApplyIntendedGeometry(dialog);
    RECT corner{};
    GetWindowRect(MainDialog, &corner);
    SetWindowPos(dialog, nullptr, corner.left + 100, corner.top + 100, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    SetForegroundWindow(dialog);
  }
  return 0;
}

}  // namespace

void ApplyListFont() {
  LOGFONTW lf{};
  const int points = Settings.FontSize == 0 ? 8 : Settings.FontSize;
  lf.lfHeight =
      -FontHeight(RoundHalfEven(static_cast<double>(ScreenPixelsPerInch()) * points / 72.0));
  FillStyle(lf);
  lf.lfCharSet = ANSI_CHARSET;
  const HFONT font = CreateFontIndirectW(&lf);
  if (!font) return;
  const HFONT old = ListFont;
  ListFont = font;
  ReapplyListFont();
  if (old) DeleteObject(old);
}

void ReapplyListFont() {
  if (ListView && ListFont)
    SendMessageW(ListView, WM_SETFONT, reinterpret_cast<WPARAM>(ListFont), TRUE);
}

LRESULT CALLBACK FontDialogHook(int code, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CallNextHookEx(HookHandle, code, wParam, lParam);
  if (code < 0) return result;
  if (code == HCBT_ACTIVATE) {
    UnhookWindowsHookEx(HookHandle);
  } else if (code == HCBT_CREATEWND) {
    if (UpperClassName(reinterpret_cast<HWND>(wParam)) == L"#32770") {
      CREATESTRUCTW* cs = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
      cs->cy -= 165;
      cs->cx -= 10;
      NoteIntendedGeometry(reinterpret_cast<HWND>(wParam), *cs);
    }
  }
  return result;
}

void SelectListFont() {
  Trace("SELECTLISTFONT");
  InstallThreadHook(FontDialogHook);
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
  const BOOL chosen = ChooseFontW(&cf);
  // The hook goes at the dialog's activation; if the dialog never came, it goes now.
  UnhookWindowsHookEx(HookHandle);
  if (!chosen || lf.lfFaceName[0] == L'\0') return;
  int attr = 0;
  if (lf.lfWeight >= 700) attr |= 1;
  if (lf.lfItalic) attr |= 2;
  if (lf.lfUnderline) attr |= 4;
  if (lf.lfStrikeOut) attr |= 8;
  SetText(Settings.FontName, lf.lfFaceName);
  Settings.FontSize = static_cast<int>(RoundHalfEven(cf.iPointSize / 10.0));
  Settings.FontAttr = attr;
  ApplyListFont();
}

}  // namespace scrapkeep
