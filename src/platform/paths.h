// Names of the program's own files, built from the executable's folder.
#pragma once

#include <string>

namespace scrapkeep {

// The executable's full path up to and including the last backslash.
std::wstring ExeFolder();

// Tests run the program's code from their own folders; an empty text restores the real one.
void SetExeFolderForTesting(const std::wstring& folder);

// Whether a file (not a folder) exists under the name.
bool FileExists(const std::wstring& path);

}  // namespace scrapkeep
