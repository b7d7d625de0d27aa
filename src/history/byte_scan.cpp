#include "history/byte_scan.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define SCRAPKEEP_SSE2 1
#include <emmintrin.h>
#endif

namespace scrapkeep {

bool ByteSet::Add(unsigned char value) {
  if (Has(value)) return true;
  if (count == Capacity) return false;
  values[count++] = value;
  return true;
}

bool ByteSet::Has(unsigned char value) const {
  for (int k = 0; k < count; ++k)
    if (values[k] == value) return true;
  return false;
}

namespace {

#if SCRAPKEEP_SSE2

int LowestBit(unsigned mask) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_ctz(mask);
#else
  int n = 0;
  while (!(mask & 1u)) {
    mask >>= 1;
    ++n;
  }
  return n;
#endif
}

// The set's values, each repeated across a register; an empty set matches nothing, and a short
// one repeats its first value.
struct WideSet {
  __m128i v[ByteSet::Capacity];
  int count;
  explicit WideSet(const ByteSet& set) : count(set.count) {
    for (int k = 0; k < ByteSet::Capacity; ++k)
      v[k] = _mm_set1_epi8(static_cast<char>(set.values[k < set.count ? k : 0]));
  }
  __m128i Match(__m128i bytes) const {
    if (count == 0) return _mm_setzero_si128();
    __m128i m = _mm_cmpeq_epi8(bytes, v[0]);
    for (int k = 1; k < count; ++k) m = _mm_or_si128(m, _mm_cmpeq_epi8(bytes, v[k]));
    return m;
  }
};

#endif

}  // namespace

const char* FindByte(const char* p, const char* end, char value) {
#if SCRAPKEEP_SSE2
  const __m128i wanted = _mm_set1_epi8(value);
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
    if (mask) return p + LowestBit(mask);
    p += 16;
  }
#else
  // A word at a time: a zero byte of w ^ pattern is a byte equal to value.
  using Word = std::uintptr_t;
  constexpr Word ones = ~Word(0) / 255;
  constexpr Word highs = ones * 0x80;
  const Word pattern = ones * static_cast<unsigned char>(value);
  while (end - p >= static_cast<std::ptrdiff_t>(sizeof(Word))) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    const Word x = w ^ pattern;
    if ((x - ones) & ~x & highs) break;
    p += sizeof(Word);
  }
#endif
  while (p < end && *p != value) ++p;
  return p;
}

const char* FindPair(const char* p, const char* limit, const ByteSet& first, const ByteSet& last,
                     std::size_t distance) {
#if SCRAPKEEP_SSE2
  const WideSet a(first);
  const WideSet b(last);
  while (limit - p >= 16) {
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + distance));
    const unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(a.Match(head), b.Match(tail))));
    if (mask) return p + LowestBit(mask);
    p += 16;
  }
#endif
  for (; p < limit; ++p) {
    if (first.Has(static_cast<unsigned char>(*p)) &&
        last.Has(static_cast<unsigned char>(p[distance])))
      return p;
  }
  return p;
}

}  // namespace scrapkeep
