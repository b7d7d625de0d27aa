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

}  // namespace

void ReportError(int number, const char* procedure) {
  if (ReportOnScreen.exchange(true)) {
    if (number >= ErrFirstFatal) ExitProcess(255);
    return;
  }
  const std::wstring text = ErrorReportText(number, procedure);
  const int answer = MessageBoxW(nullptr, text.c_str(), nullptr, MB_OKCANCEL | MB_ICONEXCLAMATION);
  ReportOnScreen = false;
  if (answer == IDCANCEL || number >= ErrFirstFatal) ExitProcess(255);
}

void ReportSystemError(std::uint32_t systemError, const char* procedure) {
  ReportError(ErrorNumberFromSystem(systemError), procedure);
}

}  // namespace scrapkeep
