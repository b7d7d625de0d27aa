#include "platform/error_report.h"

#include "platform/error_text.h"
#include "platform/win.h"

namespace scrapkeep {

void ReportError(int number, const char* procedure) {
  const std::wstring text = ErrorReportText(number, procedure);
  const int answer = MessageBoxW(nullptr, text.c_str(), nullptr, MB_OKCANCEL | MB_ICONEXCLAMATION);
  if (answer == IDCANCEL || number >= ErrFirstFatal) ExitProcess(255);
}

void ReportSystemError(std::uint32_t systemError, const char* procedure) {
  ReportError(ErrorNumberFromSystem(systemError), procedure);
}

}  // namespace scrapkeep
