// Writing whole files: a byte string to an open file, and a file replaced in one rename.
#pragma once

#include <cstddef>
#include <string>

#include "platform/win.h"

namespace scrapkeep {

// Writes all bytes, in pieces small enough for one WriteFile call; false on the first failure.
bool WriteAllBytes(HANDLE file, const char* data, std::size_t size);
bool WriteAllBytes(HANDLE file, const std::string& bytes);

// Writes the bytes to a temporary file beside the final target of path (following symbolic
// links), flushes it and renames it over that target, retrying briefly while scanners hold
// it. Refuses a read-only target. Returns 0 or the system error code.
DWORD SaveFileAtomically(const std::wstring& path, const char* data, std::size_t size);

}  // namespace scrapkeep
