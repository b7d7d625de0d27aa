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

// A set's values, each repeated across a register: N of them, the set's own and then its first
// again (N = 2 serves the common case of a letter and its other case in two compares).
template <int N>
struct WideSet {
  __m128i v[N];
  explicit WideSet(const ByteSet& set) {
    for (int k = 0; k < N; ++k)
      v[k] = _mm_set1_epi8(static_cast<char>(set.values[k < set.count ? k : 0]));
  }
  __m128i Match(__m128i bytes) const {
    __m128i m = _mm_cmpeq_epi8(bytes, v[0]);
    for (int k = 1; k < N; ++k) m = _mm_or_si128(m, _mm_cmpeq_epi8(bytes, v[k]));
    return m;
  }
};

// The vector part of FindPair: p where the scan stopped, 16 bytes or fewer before limit, or the
// place found.
template <int A, int B>
const char* FindPairWide(const char* p, const char* limit, const ByteSet& first,
                         const ByteSet& last, std::size_t distance, bool& found) {
  const WideSet<A> a(first);
  const WideSet<B> b(last);
  while (limit - p >= 16) {
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + distance));
    const unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(a.Match(head), b.Match(tail))));
    if (mask) {
      found = true;
      return p + LowestBit(mask);
    }
    p += 16;
  }
  return p;
}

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
  // An empty set matches nothing.
  if (first.count == 0 || last.count == 0) return p < limit ? limit : p;
#if SCRAPKEEP_SSE2
  bool found = false;
  const bool twoA = first.count <= 2, twoB = last.count <= 2;
  if (twoA && twoB)
    p = FindPairWide<2, 2>(p, limit, first, last, distance, found);
  else if (twoA)
    p = FindPairWide<2, 4>(p, limit, first, last, distance, found);
  else if (twoB)
    p = FindPairWide<4, 2>(p, limit, first, last, distance, found);
  else
    p = FindPairWide<4, 4>(p, limit, first, last, distance, found);
  if (found) return p;
#endif
  for (; p < limit; ++p) {
    if (first.Has(static_cast<unsigned char>(*p)) &&
        last.Has(static_cast<unsigned char>(p[distance])))
      return p;
  }
  return p;
}

namespace {

bool MatchesDigitPatternBytes(const char* p, const char* pattern, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const bool ok = pattern[i] == '0' ? p[i] >= '0' && p[i] <= '9' : p[i] == pattern[i];
    if (!ok) return false;
  }
  return true;
}

#if SCRAPKEEP_SSE2
// 16 bytes against 16 of the pattern: all set when each is a digit where the pattern holds '0'
// or equals the pattern's byte (a '0' is a digit too). Digits lie below 0x80, so the signed
// compares leave every byte from 0x80 up outside them.
bool Matches16(const char* p, const char* pattern) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i shape = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern));
  const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
                                      _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
  const __m128i wantsDigit = _mm_cmpeq_epi8(shape, _mm_set1_epi8('0'));
  const __m128i ok = _mm_or_si128(_mm_and_si128(digit, wantsDigit), _mm_cmpeq_epi8(bytes, shape));
  return _mm_movemask_epi8(ok) == 0xFFFF;
}
#endif

}  // namespace

bool MatchesDigitPattern(const char* p, const char* pattern, std::size_t n) {
#if SCRAPKEEP_SSE2
  // Two windows that overlap cover up to 32 bytes.
  if (n >= 16 && n <= 32) return Matches16(p, pattern) && Matches16(p + n - 16, pattern + n - 16);
#endif
  return MatchesDigitPatternBytes(p, pattern, n);
}

void Prefetch(const char* p) {
#if SCRAPKEEP_SSE2
  _mm_prefetch(p, _MM_HINT_T0);
#elif defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

}  // namespace scrapkeep
