#include "capture/clipboard_text.h"

#include <cstring>

#include "capture/clipboard_capture.h"
#include "capture/ignored_programs.h"
#include "platform/error_report.h"
#include "platform/handles.h"
#include "platform/win.h"

namespace scrapkeep {

namespace {

// Another program may hold the clipboard for a moment right after it changes it.
constexpr int OpenAttempts = 8;
constexpr DWORD OpenPause = 25;

// Another program kept the clipboard through every attempt.
void ReportClipboardBusy(const char* procedure) {
  const DWORD err = GetLastError();
  ReportSystemError(err ? err : ERROR_ACCESS_DENIED, procedure);
}

// The formats by which a program marks its content as not to be kept, registered once.
struct ExclusionFormats {
  UINT exclude = RegisterClipboardFormatW(L"ExcludeClipboardContentFromMonitorProcessing");
  UINT ignore = RegisterClipboardFormatW(L"Clipboard Viewer Ignore");
  UINT canInclude = RegisterClipboardFormatW(L"CanIncludeInClipboardHistory");
};

const ExclusionFormats& Exclusions() {
  static const ExclusionFormats formats;
  return formats;
}

}  // namespace

bool ClipboardContentExcluded() {
  const ExclusionFormats& f = Exclusions();
  // One look at the clipboard's formats (a single request to the Wine server, where a query per
  // format would be four), in this order of priority: either of the first two excludes the
  // content, the third when it holds 0.
  UINT present[64];
  UINT count = 0;
  bool exclude = false, ignore = false, canInclude = false;
  if (GetUpdatedClipboardFormats(present, 64, &count)) {
    for (UINT i = 0; i < count; ++i) {
      exclude = exclude || present[i] == f.exclude;
      ignore = ignore || present[i] == f.ignore;
      canInclude = canInclude || present[i] == f.canInclude;
    }
  } else {
    UINT formats[] = {f.exclude, f.ignore, f.canInclude};
    const int found = GetPriorityClipboardFormat(formats, 3);
    exclude = found > 0 && static_cast<UINT>(found) == f.exclude;
    ignore = found > 0 && static_cast<UINT>(found) == f.ignore;
    canInclude = found > 0 && static_cast<UINT>(found) == f.canInclude;
  }
  if (exclude || ignore) return true;
  if (!canInclude) return false;
  HANDLE data = GetClipboardData(f.canInclude);
  if (data && GlobalSize(data) >= sizeof(DWORD)) {
    GlobalLockGuard<DWORD> lock(data);
    if (lock.Get() && *lock.Get() == 0) return true;
  }
  return false;
}

bool ReadClipboardText(std::wstring& text) {
  text.clear();
  const ClipboardOpen clipboard(nullptr, OpenAttempts, OpenPause);
  if (!clipboard.IsOpen()) return false;
  return ReadHeldClipboardText(text);
}

bool ReadHeldClipboardText(std::wstring& text) {
  text.clear();
  if (ClipboardContentExcluded() || OwnerIgnored(GetClipboardOwner())) return false;
  return ReadHeldTextOnly(text);
}

bool ReadHeldTextOnly(std::wstring& text) {
  text.clear();
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (!data) return false;
  GlobalLockGuard<const wchar_t> lock(data);
  if (!lock.Get()) return false;
  const std::size_t capacity = GlobalSize(data) / sizeof(wchar_t);
  std::size_t n = 0;
  while (n < capacity && lock.Get()[n] != L'\0') ++n;
  text.assign(lock.Get(), n);
  return true;
}

// A write that found the clipboard held changed nothing: the state now on the clipboard is
// another program's, and is not noted as the program's own.
void EmptyClipboardNow(const char* procedure) {
  bool emptied = false;
  {
    const ClipboardOpen clipboard(nullptr, OpenAttempts, OpenPause);
    if (clipboard.IsOpen())
      emptied = EmptyClipboard() != 0;
    else
      ReportClipboardBusy(procedure);
  }
  if (emptied) NoteOwnClipboardWrite();
}

void PlaceClipboardText(const std::wstring& text, const char* procedure) {
  // The state is noted once the clipboard is closed again, when the write has ended.
  struct NoteAfterClose {
    bool wrote = false;
    ~NoteAfterClose() {
      if (wrote) NoteOwnClipboardWrite();
    }
  } note;
  const ClipboardOpen clipboard(nullptr, OpenAttempts, OpenPause);
  if (!clipboard.IsOpen()) {
    ReportClipboardBusy(procedure);
    return;
  }
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!mem) return;
  {
    GlobalLockGuard<wchar_t> lock(mem);
    if (!lock.Get()) {
      GlobalFree(mem);
      return;
    }
    std::memcpy(lock.Get(), text.c_str(), bytes);
  }
  if (SetClipboardData(CF_UNICODETEXT, mem))
    note.wrote = true;
  else
    GlobalFree(mem);
}

}  // namespace scrapkeep
