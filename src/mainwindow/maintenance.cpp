#include "mainwindow/maintenance.h"

#include "history/history_store.h"
#include "mainwindow/layout.h"
#include "mainwindow/main_window.h"
#include "platform/text.h"
#include "platform/win.h"
#include "settings/settings_file.h"
#include "view/history_list.h"

#include <shellapi.h>

namespace scrapkeep {

std::wstring HistoryCopyFile;

namespace {

HFONT ListFont = nullptr;
NOTIFYICONDATAW TrayIconData{};

}  // namespace

void ComputeHistoryCopyFile() {
  const std::wstring file = Settings.HistoryFile;
  const std::size_t dot = file.find_last_of(L'.');
  const std::size_t sep = file.find_last_of(L"\\:");
  std::wstring ext;
  if (dot != std::wstring::npos && (sep == std::wstring::npos || dot > sep)) ext = file.substr(dot);
  HistoryCopyFile = (file + ext).substr(0, 259);
}

void ReloadHistory() {
  LoadHistory();
  if (RecordCount() >= 1) {
    LoadList();
    HighlightMostRecent();
    ResizeWindow();
  } else {
    DeleteAllRows();
  }
}

void ViewRecordInMsgBox() {
  const int row = SelectedRow();
  if (row == 0) return;
  const int r = RecordNumberOfRow(row);
  if (r < 1 || r > RecordCount()) return;
  const std::wstring content = ThroughAnsi(RecordContent(History[static_cast<std::size_t>(r)]));
  MessageBoxW(nullptr, content.c_str(), L"History Item", MB_ICONINFORMATION);
}

void ApplyListFont() {
  LOGFONTW lf{};
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  const int points = Settings.FontSize == 0 ? 8 : Settings.FontSize;
  lf.lfHeight = -MulDiv(dpi, points, 72);
  lf.lfWeight = (Settings.FontAttr & 1) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (Settings.FontAttr & 2) ? TRUE : FALSE;
  lf.lfUnderline = (Settings.FontAttr & 4) ? TRUE : FALSE;
  lf.lfStrikeOut = (Settings.FontAttr & 8) ? TRUE : FALSE;
  lf.lfCharSet = ANSI_CHARSET;
  lstrcpynW(lf.lfFaceName, Settings.FontName, LF_FACESIZE);
  const HFONT font = CreateFontIndirectW(&lf);
  if (!font) return;
  if (ListView) SendMessageW(ListView, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  if (ListFont) DeleteObject(ListFont);
  ListFont = font;
}

void ManageSystemTray() {
  if (Settings.SysTray == 1) {
    SetMainWindowVisible(false);
    TrayIconData = NOTIFYICONDATAW{};
    TrayIconData.cbSize = sizeof(NOTIFYICONDATAW);
    TrayIconData.hWnd = MainDialog;
    TrayIconData.uID = static_cast<UINT>(reinterpret_cast<UINT_PTR>(GetModuleHandleW(nullptr)));
    TrayIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    TrayIconData.uCallbackMessage = WM_TrayIcon;
    TrayIconData.hIcon = LoadIconW(GetModuleHandleW(nullptr), L"logo");
    lstrcpynW(TrayIconData.szTip, L"Scrapkeep", ARRAYSIZE(TrayIconData.szTip));
    Shell_NotifyIconW(NIM_ADD, &TrayIconData);
  } else {
    Shell_NotifyIconW(NIM_DELETE, &TrayIconData);
    SetMainWindowVisible(true);
  }
}

void DeleteTrayIcon() { Shell_NotifyIconW(NIM_DELETE, &TrayIconData); }

}  // namespace scrapkeep
