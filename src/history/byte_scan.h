// Scans of the history's bytes sixteen at a time where the processor has SSE2 (every processor
// that runs the supported Windows has it), a word or a byte at a time elsewhere. The load and the
// search read every byte of a history of years, so these loops are its cost.
// Pure logic: no platform calls.
#pragma once

#include <cstddef>

namespace scrapkeep {

// The first byte equal to `value` in [p, end), or end.
const char* FindByte(const char* p, const char* end, char value);

// Up to four byte values; a position matches when its byte is one of them.
struct ByteSet {
  unsigned char values[4] = {};
  int count = 0;
  static constexpr int Capacity = 4;
  // False when the set is full.
  bool Add(unsigned char value);
  bool Has(unsigned char value) const;
};

// The first q in [p, limit) whose byte is in `first` and whose byte `distance` further on is in
// `last`, or limit. The caller makes sure that limit - 1 + distance can be read.
const char* FindPair(const char* p, const char* limit, const ByteSet& first, const ByteSet& last,
                     std::size_t distance);

// Whether the n bytes at p have the pattern's shape: a digit wherever the pattern holds '0', the
// pattern's own byte everywhere else.
bool MatchesDigitPattern(const char* p, const char* pattern, std::size_t n);

// Asks the processor to bring the bytes at p into its cache ahead of their use (a loop that
// reads a little of each of many records far apart waits on memory otherwise). Nothing more.
void Prefetch(const char* p);

}  // namespace scrapkeep
