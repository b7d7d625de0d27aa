// Captures, edits, foreign writes, failed writes and deaths in the order the input gives, each
// followed by a save: the file always holds the history joined, and every death is repaired.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "save_sequence.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  const auto next = [&]() -> unsigned {
    if (at + 2 > size) return 0;
    const unsigned v = data[at] | (data[at + 1] << 8);
    at += 2;
    return v;
  };
  const std::string fault = testsupport::RunSaveSequence(next, static_cast<int>(size / 4));
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
