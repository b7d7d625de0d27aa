// Writing a whole byte string to an open file.
#pragma once

#include <string>

#include "platform/win.h"

namespace scrapkeep {

// Writes all bytes, in pieces small enough for one WriteFile call; false on the first failure.
bool WriteAllBytes(HANDLE file, const std::string& bytes);

}  // namespace scrapkeep
