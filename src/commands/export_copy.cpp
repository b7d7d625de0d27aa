#include "commands/export_copy.h"

#include <algorithm>
#include <vector>

#include "app/box_placement.h"
#include "app/main_handles.h"
#include "app/trace.h"
#include "capture/clipboard_capture.h"
#include "capture/clipboard_text.h"
#include "history/history_copy.h"
#include "history/history_store.h"
#include "mainwindow/maintenance.h"
#include "platform/error_report.h"
#include "platform/file_io.h"
#include "platform/handles.h"
#include "platform/late_libraries.h"
#include "platform/text.h"
#include "platform/win.h"
#include "settings/settings_file.h"
#include "view/history_list.h"

namespace scrapkeep {

namespace {

constexpr DWORD SaveNameBufferSize = 32768;
constexpr int SaveDialogOffset = 100;

void PutOnClipboard(const std::wstring& text) {
  IgnoringClipboard ignoring;
  EmptyClipboardNow();
  PlaceClipboardText(text);
}

// The checked record rows' contents in list order, each after a CR LF, with the leading CR LF
// pairs removed.
std::wstring CheckedContents() {
  std::string out;
  const int rows = RowCount();
  for (int row = 1; row <= rows; ++row) {
    if (!RowChecked(row) || !IsRecordRow(row)) continue;
    out += "\r\n";
    out += RecordContentAnsi(RecordNumberOfRow(row));
  }
  return std::wstring(StripLeadingLineBreaks(WideFromAnsi(out)));
}

// The longest full name the dialog and the file system take: the dialog of some platforms
// overruns its own buffers on a longer one and ends the program.
constexpr std::size_t LongestFileName = MAX_PATH - 1;
// The dialog error of a name longer than the buffer (FNERR_BUFFERTOOSMALL).
constexpr DWORD NameBufferTooSmall = 0x3003;
// The explorer-style dialog's name box (cmb13 of the dialog headers).
constexpr int FileNameBox = 0x47c;

// The name typed in the dialog's name box, as the full name it stands for.
std::wstring TypedFullName(HWND dialog) {
  const std::wstring typed = WindowTextOf(GetDlgItem(dialog, FileNameBox));
  const bool absolute = typed.rfind(L"\\", 0) == 0 || (typed.size() >= 2 && typed[1] == L':');
  if (absolute) return typed;
  std::vector<wchar_t> folder(SaveNameBufferSize, L'\0');
  SendMessageW(dialog, CDM_GETFOLDERPATH, SaveNameBufferSize,
               reinterpret_cast<LPARAM>(folder.data()));
  std::wstring full(folder.data());
  if (!full.empty() && full.back() != L'\\') full += L'\\';
  return full + typed;
}

// The dialog's own window procedure, ahead of it: a name too long for it is refused with a
// word, and the dialog stays open for another one.
LRESULT CALLBACK SaveDialogGuard(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK &&
      TypedFullName(dialog).size() > LongestFileName) {
    MessageBoxW(dialog,
                (L"The name is too long: a file's full name can have at most " +
                 std::to_wstring(LongestFileName) + L" characters.")
                    .c_str(),
                L"Save As", MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(dialog, SaveDialogGuard, 0);
  return DefSubclassProc(dialog, message, wParam, lParam);
}

// The explorer-style dialog calls its hook with a child of its own; the dialog itself is the
// parent. It is moved once its own placement is done.
UINT_PTR CALLBACK SaveDialogHook(HWND child, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowSubclass(GetParent(child), SaveDialogGuard, 0, 0);
  if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == CDN_INITDONE)
    PlaceBesideMainWindow(GetParent(child), SaveDialogOffset, SaveDialogOffset, SWP_NOACTIVATE);
  return 0;
}

// A name the file system refuses, as against a file that exists but cannot be written now.
bool UnusableName(DWORD error) {
  return error == ERROR_INVALID_NAME || error == ERROR_FILENAME_EXCED_RANGE ||
         error == ERROR_PATH_NOT_FOUND || error == ERROR_BAD_PATHNAME || error == ERROR_DIRECTORY ||
         error == ERROR_INVALID_DRIVE;
}

void ReportUnusableName(const std::wstring& name, const std::wstring& why) {
  const std::wstring shown = name.size() > 300 ? name.substr(0, 300) + L"..." : name;
  MessageBoxW(MainDialog,
              (L"The record could not be saved as\r\n\"" + shown + L"\"\r\n\r\n" + why).c_str(),
              L"Save As", MB_OK | MB_ICONEXCLAMATION);
}

// The name chosen in the save dialog, or empty when it was cancelled.
std::wstring AskSaveName() {
  std::vector<wchar_t> name(SaveNameBufferSize, L'\0');
  const std::wstring proposed(Settings.ExportFile);  // at most 32,767 characters: it fits
  proposed.copy(name.data(), proposed.size());

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = MainDialog;
  ofn.lpstrFilter = L"Text Files\0*.txt\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name.data();
  ofn.nMaxFile = SaveNameBufferSize;
  ofn.lpstrInitialDir = Settings.ExportFile[0] ? Settings.ExportFile : nullptr;
  ofn.lpstrDefExt = L"txt";
  // The hook places the dialog; with a hook the dialog is only resizable when asked to be.
  ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY |
              OFN_NOCHANGEDIR | OFN_ENABLEHOOK | OFN_ENABLESIZING;
  ofn.lpfnHook = SaveDialogHook;
  if (!GetSaveFileNameLate(&ofn)) {
    if (CommDlgExtendedErrorLate() == NameBufferTooSmall)
      ReportUnusableName(std::wstring(name.data(), wcsnlen(name.data(), SaveNameBufferSize)),
                         L"The name is too long.");
    return {};
  }
  return std::wstring(name.data());
}

}  // namespace

std::string TargetContent(const CommandTarget& target) {
  Trace("RECORDCONTENTOFROW");
  return std::string(RecordContentAnsi(target.record));
}

void CopyToClipboard() {
  Trace("COPYTOCLIPBOARD");
  if (Settings.ShowCheckBoxes) {
    const std::wstring out = CheckedContents();
    if (out.empty()) {
      MessageBeep(0);
      return;
    }
    PutOnClipboard(out);
    return;
  }
  const CommandTarget target = TargetRow();
  if (target.record == 0) {
    MessageBeep(0);
    return;
  }
  PutOnClipboard(WideFromAnsi(TargetContent(target)));
}

void PutRecordOnClipboard(int record) {
  PutOnClipboard(WideFromAnsi(RecordContentAnsi(record)));
}

void SAVEAS() {
  Trace("SAVEAS");
  const CommandTarget target = TargetRow();
  if (target.record == 0) return;
  // Taken before the dialog: a capture while it is open rebuilds the list, and with the newest
  // record on top the row would then belong to another record.
  const std::string content = TargetContent(target);
  const std::wstring chosen = AskSaveName();
  if (chosen.empty()) return;

  FileHandle file(CreateFileW(chosen.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    const DWORD error = GetLastError();
    if (UnusableName(error))
      ReportUnusableName(chosen, SystemMessage(error));
    else
      ReportSystemError(error, "SAVEAS");
    return;
  }
  if (!WriteAllBytes(file.Get(), content)) {
    ReportSystemError(GetLastError(), "SAVEAS");
    return;
  }
  if (!file.Close()) ReportSystemError(GetLastError(), "SAVEAS");
}

void OpenHistoryCopy() {
  WriteHistoryCopy();
  ShellOpen(HistoryCopyFile);
}

}  // namespace scrapkeep
