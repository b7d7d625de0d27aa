// Edits of a record's text, kept free of the platform.
#pragma once

#include <string>
#include <string_view>

#include "history/history_format.h"

namespace scrapkeep {

// A record with its content's lines joined into one paragraph and wrapped to the width; the
// header line (stamp and rule line) is kept. A record without any CR LF has no content and is
// returned unchanged.
std::wstring RewrapRecord(std::wstring_view record, int width);

}  // namespace scrapkeep
