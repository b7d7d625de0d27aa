// The search over the history's bytes finds exactly the records that lowering each record's
// text and looking for the lowered term in it finds, with or without letter case.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_buffer.h"
#include "view/list_model.h"

namespace {

// A code page of one byte a character where the letters and the bytes 0x80 to 0x9F fold. With
// `crowded`, ten bytes also stand for "0" and four for "q": more bytes for one character than a
// vector scan compares at once, and exactly as many.
wchar_t Fold(unsigned char b, bool crowded) {
  if (crowded && b >= '0' && b <= '9') return '0';
  if (crowded && (b == 0xA0 || b == 0xA1)) return 'q';
  if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) return b + 32;
  if (b >= 0x80 && b < 0x90) return static_cast<wchar_t>(0x100 + (b & 0x07));
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t termLength = data[0] % 8;
  const bool exact = data[1] & 1;
  const bool crowded = (data[1] & 2) != 0;
  if (size < 2 + termLength) return 0;
  const std::string_view term(reinterpret_cast<const char*>(data) + 2, termLength);
  const std::string_view file(reinterpret_cast<const char*>(data) + 2 + termLength,
                              size - 2 - termLength);
  const scrapkeep::HistoryBuffer h = scrapkeep::HistoryBuffer::FromFile(file);
  scrapkeep::ByteFold fold{};
  for (int b = 0; b < 256; ++b)
    fold[static_cast<std::size_t>(b)] =
        exact ? static_cast<wchar_t>(b) : Fold(static_cast<unsigned char>(b), crowded);
  std::wstring wideTerm;
  for (char c : term) wideTerm.push_back(fold[static_cast<unsigned char>(c)]);
  const auto found = scrapkeep::FindRecords(h, fold, wideTerm);
  const auto plain = scrapkeep::FindRecordsWith(h, [&](std::string_view record) {
    std::wstring text;
    for (char c : record) text.push_back(fold[static_cast<unsigned char>(c)]);
    return wideTerm.empty() || text.find(wideTerm) != std::wstring::npos;
  });
  if (found != plain) std::abort();
  return 0;
}
