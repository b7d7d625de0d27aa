#include "platform/error_report.h"

#include <atomic>

#include "platform/error_text.h"
#include "platform/win.h"

namespace scrapkeep {

namespace {

// The box's message loop goes on dispatching clipboard changes, and their saves can fail again.
// A failure while the report is on screen is not shown again: the program goes on as after OK,
// instead of opening box upon box until the stack runs out.
std::atomic<bool> ReportOnScreen{false};

std::atomic<void (*)()> BeforeProcessEnds{nullptr};

// Cancel ends the process; what another thread was writing is finished first, so that no file
// is cut off and no temporary file is left beside it.
[[noreturn]] void EndProcessAfterReport() {
  if (void (*hook)() = BeforeProcessEnds.exchange(nullptr)) hook();
  ExitProcess(255);
}

}  // namespace

void SetBeforeProcessEnds(void (*hook)()) {
  BeforeProcessEnds = hook;
}

void ReportError(int number, const char* procedure) {
  if (ReportOnScreen.exchange(true)) {
    if (number >= ErrFirstFatal) ExitProcess(255);
    return;
  }
  const std::wstring text = ErrorReportText(number, procedure);
  const int answer = MessageBoxW(nullptr, text.c_str(), nullptr, MB_OKCANCEL | MB_ICONEXCLAMATION);
  ReportOnScreen = false;
  // A corrupted store may have corrupted what a writer holds too: nothing more is written.
  if (number >= ErrFirstFatal) ExitProcess(255);
  if (answer == IDCANCEL) EndProcessAfterReport();
}

void ReportSystemError(std::uint32_t systemError, const char* procedure) {
  ReportError(ErrorNumberFromSystem(systemError), procedure);
}

std::wstring SystemMessage(std::uint32_t systemError) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, systemError, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.pop_back();
  if (text.empty()) text = L"System error " + std::to_wstring(systemError) + L".";
  return text;
}

}  // namespace scrapkeep
