// The splitter and joiner are inverse on any text, and the element count matches the raw
// separator count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "history/history_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::wstring text(bytes.begin(), bytes.end());  // one byte a character, as code page 1252
  const auto elements = scrapkeep::SplitHistory(text);
  if (elements.size() != scrapkeep::CountSeparators(bytes) + 1) std::abort();
  if (scrapkeep::JoinHistory(elements) != text) std::abort();
  return 0;
}
