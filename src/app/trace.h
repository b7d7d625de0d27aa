// The trace console: while Debug is on, procedures write their names there as they start.
#pragma once

#include <string>

#include "platform/win.h"

namespace scrapkeep {

// Writes one numbered line to the console, opening the console with the first line. Callers
// call it only while Debug is non-zero.
void CPRINT(const std::string& text);

// The trace line at a procedure's entry: its name, when Debug is non-zero.
void Trace(const char* procedure);

// The console's control handler: closing the console (or the end of the session reaching it)
// ends the run in order, as Exit does, and returns once that is done or about four seconds
// have passed. Installed with the console; exposed for tests.
BOOL WINAPI ConsoleControl(DWORD event);

// Called at the end of the orderly end of the run: a waiting control handler may return.
void NoteRunEnded();

}  // namespace scrapkeep
