// The trace console: while Debug is on, procedures write their names there as they start.
#pragma once

#include <string>

namespace scrapkeep {

// Writes one numbered line to the console, opening the console with the first line. Callers
// call it only while Debug is non-zero.
void CPRINT(const std::string& text);

// The trace line at a procedure's entry: its name, when Debug is non-zero.
void Trace(const char* procedure);

}  // namespace scrapkeep
