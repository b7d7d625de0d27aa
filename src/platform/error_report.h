// The program's run-time error report: one box for every failing file, clipboard or memory call.
#pragma once

#include <cstdint>
#include <string>

namespace scrapkeep {

// Shows the report for an error number. OK returns; Cancel ends the process with exit code 255;
// numbers of 241 and up end it after the box whichever button is chosen. While a report is on
// screen, another one is not shown and returns at once, as after OK.
void ReportError(int number, const char* procedure);

// The same for a Windows system error code (GetLastError).
void ReportSystemError(std::uint32_t systemError, const char* procedure);

// The system's own text for a Windows system error code, without its line break; "System error
// N." when the system has none.
std::wstring SystemMessage(std::uint32_t systemError);

// Work that must be done before a report's Cancel ends the process, such as a save that another
// thread is making: run once, on the thread that shows the report, before the process ends. A
// thread that the work waits for must not report errors itself.
void SetBeforeProcessEnds(void (*hook)());

}  // namespace scrapkeep
