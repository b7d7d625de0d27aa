#include "history/export_copy.h"

#include <algorithm>
#include <vector>

#include "app/box_placement.h"
#include "app/main_handles.h"
#include "app/trace.h"
#include "capture/clipboard_capture.h"
#include "capture/clipboard_text.h"
#include "history/history_store.h"
#include "platform/error_report.h"
#include "platform/file_io.h"
#include "platform/handles.h"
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

// The explorer-style dialog calls its hook with a child of its own; the dialog itself is the
// parent. It is moved once its own placement is done.
UINT_PTR CALLBACK SaveDialogHook(HWND child, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == CDN_INITDONE)
    PlaceBesideMainWindow(GetParent(child), SaveDialogOffset, SaveDialogOffset, SWP_NOACTIVATE);
  return 0;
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
  if (!GetSaveFileNameW(&ofn)) return {};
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
    ReportSystemError(GetLastError(), "SAVEAS");
    return;
  }
  if (!WriteAllBytes(file.Get(), content)) {
    ReportSystemError(GetLastError(), "SAVEAS");
    return;
  }
  if (!file.Close()) ReportSystemError(GetLastError(), "SAVEAS");
}

}  // namespace scrapkeep
