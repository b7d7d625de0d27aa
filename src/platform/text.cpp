#include "platform/text.h"

#include <cstring>
#include <vector>

#include "platform/win.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define SCRAPKEEP_TEXT_SSE2 1
#include <emmintrin.h>
#endif

namespace scrapkeep {

namespace {

unsigned CurrentCodePage = 0;

// UTF-8, UTF-7, the Symbol code page and those from 50000 on (ISO-2022, GB18030, ISCII) refuse
// MB_PRECOMPOSED and a default character: the flags apply to the others only.
bool TakesAnsiFlags(UINT codePage) {
  return codePage == CP_ACP || (codePage != CP_SYMBOL && codePage < 50000);
}

}  // namespace

void SetTextCodePage(unsigned codePage) {
  CurrentCodePage = codePage != 0 && IsValidCodePage(codePage) ? codePage : 0;
}

unsigned TextCodePage() {
  return CurrentCodePage;
}

bool TextIsUtf8() {
  return CurrentCodePage == CP_UTF8;
}

std::string BytesFromWide(std::wstring_view text, unsigned codePage) {
  if (text.empty()) return {};
  const UINT cp = codePage;
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(cp, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(cp, 0, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring WideFromBytes(std::string_view text, unsigned codePage) {
  if (text.empty()) return {};
  const UINT cp = codePage;
  const DWORD flags = TakesAnsiFlags(cp) ? MB_PRECOMPOSED : 0;
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(cp, flags, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(cp, flags, text.data(), size, out.data(), n);
  return out;
}

std::string AnsiFromWide(std::wstring_view text) {
  return BytesFromWide(text, CurrentCodePage);
}

std::string AnsiFromWideNoting(std::wstring_view text, bool& lost) {
  lost = false;
  const UINT cp = CurrentCodePage;
  if (text.empty() || !TakesAnsiFlags(cp)) return BytesFromWide(text, cp);
  const int size = static_cast<int>(text.size());
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(cp, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(cp, 0, text.data(), size, out.data(), n, nullptr, &usedDefault);
  lost = usedDefault != FALSE;
  return out;
}

std::wstring CharactersWithoutAnsiForm(std::wstring_view text, std::size_t most) {
  std::wstring out;
  const UINT cp = CurrentCodePage;
  if (!TakesAnsiFlags(cp)) return out;
  // Each character asked once: 0 not asked, 1 kept, 2 lost. A text may be long.
  std::vector<unsigned char> asked(0x10000, 0);
  std::wstring pairsSeen;
  for (std::size_t i = 0; i < text.size() && out.size() < most * 2; ++i) {
    const wchar_t c = text[i];
    if (c < 0x80) continue;
    const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                      text[i + 1] <= 0xDFFF;
    const std::wstring_view one = text.substr(i, pair ? 2 : 1);
    if (pair) ++i;
    if (!pair) {
      unsigned char& state = asked[c];
      if (state == 0) {
        BOOL usedDefault = FALSE;
        char buf[8];
        WideCharToMultiByte(cp, 0, one.data(), 1, buf, sizeof buf, nullptr, &usedDefault);
        state = usedDefault ? 2 : 1;
        if (usedDefault) out += one;
      }
      continue;
    }
    // Characters past the plane are never in an ANSI code page; each is named once.
    if (pairsSeen.find(one) != std::wstring::npos) continue;
    pairsSeen += one;
    out += one;
  }
  // `most` characters: a pair counts as one.
  std::wstring cut;
  std::size_t count = 0;
  for (std::size_t i = 0; i < out.size() && count < most; ++i, ++count) {
    cut += out[i];
    if (out[i] >= 0xD800 && out[i] <= 0xDBFF && i + 1 < out.size()) cut += out[++i];
  }
  return cut;
}

std::wstring WideFromAnsi(std::string_view text) {
  return WideFromBytes(text, CurrentCodePage);
}

std::wstring ThroughAnsi(std::wstring_view text) {
  return WideFromAnsi(AnsiFromWide(text));
}

bool ValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = p + bytes.size();
  while (p < end) {
#if SCRAPKEEP_TEXT_SSE2
    // Runs of ASCII, sixteen bytes at a time: a history is mostly made of them.
    while (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      if (_mm_movemask_epi8(v) != 0) break;
      p += 16;
    }
    if (p == end) break;
#endif
    const unsigned c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    std::size_t n = 0;
    unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) lo = 0xA0;  // overlong
      if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) lo = 0x90;  // overlong
      if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
      return false;
    }
    if (static_cast<std::size_t>(end - p) <= n) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (std::size_t k = 2; k <= n; ++k)
      if ((p[k] & 0xC0) != 0x80) return false;
    p += n + 1;
  }
  return true;
}

std::size_t Utf8UnitLength(std::string_view bytes, bool& valid) {
  valid = false;
  if (bytes.empty()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned c = p[0];
  valid = c < 0x80;
  if (valid) return 1;
  std::size_t n = 0;
  unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 2;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 3;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
  } else {
    return 1;  // never the first byte of a character
  }
  // The lead byte and the continuation bytes that fit, up to the first that does not.
  std::size_t k = 1;
  for (; k <= n && k < bytes.size(); ++k) {
    const unsigned b = p[k];
    if (k == 1 ? b < lo || b > hi : (b & 0xC0) != 0x80) break;
  }
  valid = k == n + 1;
  return k;
}

std::size_t Utf8PrefixLength(std::string_view bytes, std::size_t most) {
  if (most >= bytes.size()) return bytes.size();
  std::size_t n = most;
  // Back over the continuation bytes of the character that the cut would split, at most three.
  for (int k = 0; k < 3 && n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80; ++k) --n;
  return n;
}

}  // namespace scrapkeep
