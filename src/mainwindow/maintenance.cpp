#include "mainwindow/maintenance.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "app/box_placement.h"
#include "app/dpi.h"
#include "app/screen_fit.h"
#include "app/trace.h"
#include "commands/export_copy.h"
#include "commands/value_box.h"
#include "history/history_store.h"
#include "mainwindow/layout.h"
#include "mainwindow/main_window.h"
#include "mainwindow/tray.h"
#include "platform/error_report.h"
#include "platform/error_text.h"
#include "platform/file_io.h"
#include "platform/handles.h"
#include "platform/late_libraries.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/win.h"
#include "settings/numbers.h"
#include "settings/settings_file.h"
#include "view/history_list.h"

namespace scrapkeep {

const wchar_t* const OnlineHelpAddress = L"https://scrapkeep.org/help";
const wchar_t* const HelpPageName = L"help.html";
NOTIFYICONDATAW TrayIconData{};

namespace {

// The system error behind a ShellExecuteW result of 32 or less.
DWORD ShellError(INT_PTR result, DWORD lastError) {
  switch (result) {
    case 0:
    case SE_ERR_OOM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SE_ERR_SHARE:
      return ERROR_SHARING_VIOLATION;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC:
      return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
      return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND:
      return ERROR_DLL_NOT_FOUND;
    default:
      // The rest are system errors by number (file or path not found, access denied, ...).
      return result > 0 ? static_cast<DWORD>(result) : lastError;
  }
}

void PromptForNumber(const wchar_t* title, std::int32_t& field) {
  // The box opens on the main window's monitor, at its DPI.
  const POINT at = BesideMainWindow(40, 150, MainDpi());
  std::wstring answer;
  {
    const ScopedThreadHook hook(ValuePromptHook);
    answer = ValuePrompt(L"", title, NumberText(field), at.x, at.y);
  }
  if (!answer.empty()) field = ReadInteger(answer);
}

}  // namespace

void ShellOpen(const std::wstring& target) {
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteLate(MainDialog, L"Open", target.c_str(), L"", L"", SW_SHOWNORMAL));
  if (result > 32) return;
  const std::wstring text = L"Windows could not open\r\n\"" + target + L"\"\r\n\r\n" +
                            SystemMessage(ShellError(result, GetLastError()));
  MessageBoxW(nullptr, text.c_str(), L"Scrapkeep", MB_OK | MB_ICONEXCLAMATION);
}

void ReloadHistory() {
  LoadHistory();
  ShowReloadedHistory();
}

void ShowReloadedHistory() {
  if (HistoryLoadedEmpty()) SetStatusText(L"Items: 0");
  if (RecordCount() >= 1) {
    LoadList();
    HighlightMostRecent();
    ResizeWindow();
  } else {
    DeleteAllRows();
  }
}

void OpenHistoryFile() {
  ShellOpen(Settings.HistoryFile);
}

std::wstring HelpPagePath() {
  return ExeFolder() + HelpPageName;
}

// The page beside the exe, by its path, so that a failure names the file as the user knows it;
// without it the web help, after a word of where the page was looked for.
void OpenOnlineHelp() {
  const std::wstring page = HelpPagePath();
  if (FileExists(page)) {
    ShellOpen(page);
    return;
  }
  const std::wstring text = L"The help page was not found at\r\n\"" + page +
                            L"\"\r\n\r\nScrapkeep opens the web help instead:\r\n" +
                            OnlineHelpAddress;
  MessageBoxW(nullptr, text.c_str(), L"Scrapkeep", MB_OK | MB_ICONINFORMATION);
  ShellOpen(OnlineHelpAddress);
}

void OpenPath() {
  ShellOpen(TargetCellText(TargetRow(), 2));
}

void SetContextSize() {
  PromptForNumber(L"Context Size", Settings.ContextSize);
  if (Settings.ShowContext == 1) LoadListKeepingRecord();
}

void SetReduceCount() {
  PromptForNumber(L"Reduce History Count", Settings.MaxItems);
}

void SetWrapLineLength() {
  PromptForNumber(L"Wrap Line Length", Settings.WrapLineLength);
}

// The target row's record content, or false when no row is selected.
bool TargetRecordContent(std::string& content) {
  const CommandTarget target = TargetRow();
  if (target.record == 0) return false;
  content = TargetContent(target);
  return true;
}

namespace {

// What of a record the "History Item" box can show inside the work area: the box is centred on
// the screen, so its text gets the room the screen leaves around the centre, less the box's
// caption, frame, icon and button. The room is that of the main window's monitor, where the box
// comes, and the box's figures are those of that monitor's DPI.
std::wstring RecordBoxText(const std::wstring& content) {
  RECT beside{};
  if (MainDialog) GetWindowRect(MainDialog, &beside);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromRect(&beside, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& screen = monitor.rcMonitor;
  const RECT& work = monitor.rcWork;
  const long cx = (screen.left + screen.right) / 2;
  const long cy = (screen.top + screen.bottom) / 2;
  const long roomW = 2 * std::min(cx - work.left, work.right - cx);
  const long roomH = 2 * std::min(cy - work.top, work.bottom - cy);

  const UINT dpi = MainDpi();
  const auto metric = [dpi](int index) { return SystemMetricForDpi(index, dpi); };
  const NONCLIENTMETRICSW metrics = NonClientMetricsForDpi(dpi);
  const FontHandle font(CreateFontIndirectW(&metrics.lfMessageFont));
  const WindowDC dc(nullptr);
  const SelectedObject selected(dc.Get(), font.Get());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc.Get(), &tm);
  const long line = std::max<long>(1, tm.tmHeight + tm.tmExternalLeading);
  // Caption and frame, the button's row and the margins around the text; the icon beside it.
  const long chromeH =
      metric(SM_CYCAPTION) + 2 * metric(SM_CYFIXEDFRAME) + 4 * line + Scale(60, dpi);
  const long chromeW = 2 * metric(SM_CXFIXEDFRAME) + metric(SM_CXICON) + Scale(60, dpi);
  const long textW = std::max<long>(Scale(100, dpi), roomW - chromeW);
  const long textH = std::max<long>(line, roomH - chromeH);
  // Platforms wrap the text at widths of their own, whatever the screen (some at 261 pixels at
  // 96 DPI): the rows are counted at a narrower width, so that no platform's box comes out
  // taller.
  const long wrapW = std::min<long>(textW, Scale(200, dpi));
  const auto fits = [&](std::wstring_view text) {
    RECT r{0, 0, wrapW, 0};
    DrawTextW(dc.Get(), text.data(), static_cast<int>(text.size()), &r,
              DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    return r.right <= textW && r.bottom <= textH;
  };
  return TextThatFits(content, static_cast<std::size_t>(textH / line) + 1, fits);
}

}  // namespace

void ViewRecordInMsgBox() {
  std::string text;
  if (!TargetRecordContent(text)) return;
  const std::wstring content = RecordBoxText(WideFromAnsi(text));
  MessageBoxW(nullptr, content.c_str(), L"History Item", MB_ICONINFORMATION);
}

void ViewRecordInTextClient() {
  std::string text;
  if (!TargetRecordContent(text)) return;
  // In UTF-8 the viewing copy says so with its byte-order mark: an editor that sees none reads
  // the bytes in the system's code page. Only this copy: exports and the history keep theirs.
  if (TextIsUtf8()) text.insert(0, "\xEF\xBB\xBF");
  const std::wstring folder = ExeFolder();
  const std::wstring path = folder + L"temp.txt";
  {
    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid() || !WriteAllBytes(file.Get(), text))
      ReportSystemError(GetLastError(), "DLGPROC");
  }
  // The system's own editor by its full path: a bare name is searched in the program's folder
  // first, where any notepad.exe placed beside it would run instead.
  wchar_t system[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) {
    ReportSystemError(n ? ERROR_FILENAME_EXCED_RANGE : GetLastError(), "DLGPROC");
    return;
  }
  const std::wstring editor = std::wstring(system, n) + L"\\notepad.exe";
  std::wstring command = L"\"" + editor + L"\" temp.txt";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(editor.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                     folder.c_str(), &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  } else {
    ReportSystemError(GetLastError(), "DLGPROC");
  }
}

void ManageSystemTray() {
  Trace("MANAGESYSTEMTRAY");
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
    NotifyIcon(NIM_ADD, &TrayIconData);
    UseTrayIconVersion4(TrayIconData);
  } else {
    DeleteTrayIcon();
    SetMainWindowVisible(true);
  }
}

void DeleteTrayIcon() {
  // No icon was added in this run (a start in the window mode): there is none to delete, and
  // the shell's library is not loaded for it.
  if (TrayIconData.cbSize == 0) return;
  NotifyIcon(NIM_DELETE, &TrayIconData);
}

UINT TaskbarCreatedMessage() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

void RestoreTrayIcon() {
  // A new notification area starts empty: in the tray mode the icon is the only way back.
  if (Settings.SysTray == 1 && TrayIconData.cbSize != 0) {
    NotifyIcon(NIM_ADD, &TrayIconData);
    UseTrayIconVersion4(TrayIconData);
  }
}

}  // namespace scrapkeep
