/*
 * Trace passes a procedure's name to CPRINT, which numbers it and writes it to a console that it
 * opens itself.
 */
#include "mainwindow/trace.h"

#include "mainwindow/trace_line.h"
#include "platform/text.h"
#include "platform/win.h"
#include "settings/settings_file.h"

namespace scrapkeep {

namespace {

unsigned long TraceLineNumber = 0;
HANDLE TraceConsole = nullptr;

}  // namespace

void CPRINT(const std::string& text) {
  ++TraceLineNumber;
  const std::string line = TraceLine(TraceLineNumber, text);
  // The handle doubles as the mark that the console is open, so later lines skip AllocConsole.
  if (!TraceConsole) {
    AllocConsole();
    TraceConsole = GetStdHandle(STD_OUTPUT_HANDLE);
  }
  const std::wstring wide = WideFromAnsi(line + "\r\n");
  DWORD written = 0;
  WriteConsoleW(TraceConsole, wide.c_str(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

void Trace(const char* procedure) {
  if (Settings.Debug != 0) CPRINT(procedure);
}

}  // namespace scrapkeep
