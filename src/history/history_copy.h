// The viewing copy of the history file: the copy that the shell opens, never the file itself.
#pragma once

#include <string>

namespace scrapkeep {

// The viewing copy's name, fixed at initialisation.
extern std::wstring HistoryCopyFile;
void ComputeHistoryCopyFile();

// Copies the history file, once every save handed to the writer is on disk, to the viewing
// copy; a failure is reported.
void WriteHistoryCopy();

}  // namespace scrapkeep
