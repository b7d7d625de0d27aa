// The scan of forms finds exactly the records in which some place holds a sequence of each of
// the term's characters, one after the other, as a plain walk over every place of every record
// finds them. The characters are drawn from a small alphabet of UTF-8 sequences of one to four
// bytes, so that the forms of one character never begin or end one another; the history is made
// of those sequences, record separators and the fuzzer's own bytes, so that the sequences also
// stand broken and mixed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_buffer.h"
#include "history/history_format.h"
#include "view/list_model.h"

namespace {

// Sequences that share bytes a lot: lead bytes, continuation bytes and lengths in common.
const char* const Alphabet[] = {"a",
                                "A",
                                "k",
                                "\xD0\xBA",
                                "\xD0\x9A",
                                "\xD0\xB0",
                                "\xD0\x90",
                                "\xD1\x91",
                                "\xD0\x81",
                                "\xCE\xBA",
                                "\xE2\x84\xAA",
                                "\xE2\x84\xAB",
                                "\xC3\xA5",
                                "\xC3\x85",
                                "\xF0\x9F\x98\x80",
                                "\xF0\x90\x90\x80",
                                "\xF0\x90\x90\xA8",
                                "\xE4\xB8\xAD",
                                "-",
                                " "};
constexpr std::size_t Letters = sizeof(Alphabet) / sizeof(Alphabet[0]);

using Forms = std::vector<std::vector<std::string>>;

bool HoldsFrom(std::string_view text, std::size_t at, const Forms& forms, std::size_t k) {
  if (k == forms.size()) return true;
  for (const std::string& f : forms[k])
    if (text.substr(at, f.size()) == f && HoldsFrom(text, at + f.size(), forms, k + 1)) return true;
  return false;
}

bool Holds(std::string_view text, const Forms& forms) {
  for (std::size_t at = 0; at <= text.size(); ++at)
    if (HoldsFrom(text, at, forms, 0)) return true;
  return false;
}

}  // namespace

// The first byte: the term's length (0 to 7); then two bytes a character: a mask of up to
// three forms, by their places in the alphabet; then the history: each byte below 0x80 a
// sequence of the alphabet, 0xFF a record separator, any other byte itself.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t length = data[0] % 8;
  if (size < 1 + 2 * length) return 0;
  Forms forms(length);
  for (std::size_t k = 0; k < length; ++k) {
    const std::uint8_t x = data[1 + 2 * k], y = data[2 + 2 * k];
    for (std::size_t pick : {std::size_t(x % Letters), std::size_t(y % Letters),
                             std::size_t((x / Letters + y) % Letters)}) {
      const std::string f = Alphabet[pick];
      bool seen = false;
      for (const std::string& g : forms[k]) seen = seen || g == f;
      if (!seen) forms[k].push_back(f);
      if (y & 0x80) break;  // one form only
    }
  }
  std::string file;
  for (std::size_t i = 1 + 2 * length; i < size; ++i) {
    if (data[i] < 0x80)
      file += Alphabet[data[i] % Letters];
    else if (data[i] == 0xFF)
      file += scrapkeep::RecordSeparatorBytes;
    else
      file += static_cast<char>(data[i]);
  }
  const scrapkeep::HistoryBuffer h = scrapkeep::HistoryBuffer::FromFile(file);
  const auto found = scrapkeep::FindRecordsOfForms(h, forms);
  if (!found) std::abort();  // every character here has a byte of at most four values
  const auto plain =
      scrapkeep::FindRecordsWith(h, [&](std::string_view record) { return Holds(record, forms); });
  if (*found != plain) std::abort();
  return 0;
}
