// The indexed history agrees with a plain split of its bytes at every separator, before and after
// a series of edits taken from the input, and its bytes are always the elements joined.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_buffer.h"
#include "history/history_format.h"

namespace {

using scrapkeep::HistoryBuffer;
using scrapkeep::RecordSeparatorBytes;

// Resumes each search just past the separator it found, so n separators give n + 1 elements: two
// in a row leave an empty element between them, and empty text gives one empty element, never
// none.
std::vector<std::string> PlainSplit(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t hit = text.find(RecordSeparatorBytes, start);
    if (hit == std::string_view::npos) break;
    out.emplace_back(text.substr(start, hit - start));
    start = hit + RecordSeparatorBytes.size();
  }
  out.emplace_back(text.substr(start));
  return out;
}

bool PlainStampShape(std::string_view text);

// The bytes with CR LF written back where another program left LF alone: at an LF without a
// CR before it that begins "-.-.-.-. ", a stamp, 66 hyphens and LF, and at every LF without a
// CR in the records after one, up to the next CR LF separator.
std::string PlainMend(std::string_view text) {
  std::string out;
  bool lfRecord = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      const bool cr = i > 0 && text[i - 1] == '\r';
      const std::string_view rest = text.substr(i);
      const bool header = rest.size() >= 97 && rest.substr(0, 10) == "\n-.-.-.-. " &&
                          PlainStampShape(rest.substr(10)) &&
                          rest.substr(30, 66) == std::string(66, '-') && rest[96] == '\n';
      if (cr && text.substr(i - 1, RecordSeparatorBytes.size()) == RecordSeparatorBytes)
        lfRecord = false;
      if (!cr && header) lfRecord = true;
      if (!cr && lfRecord) out += '\r';
    }
    out += text[i];
  }
  return out;
}

// Counts CR LF pairs, not lines: "a\r\nb" gives 1. Testing i + 1 < size() keeps empty text from
// wrapping the unsigned bound.
std::size_t PlainLineCount(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '\r' && text[i + 1] == '\n') ++n, ++i;
  return n;
}

// Only the first StampLength characters matter. A '0' in the pattern accepts any digit; any other
// pattern character must match itself.
bool PlainStampShape(std::string_view text) {
  if (text.size() < scrapkeep::StampLength) return false;
  for (std::size_t i = 0; i < scrapkeep::StampLength; ++i) {
    const char want = scrapkeep::StampPattern[i];
    if (want == '0' ? text[i] < '0' || text[i] > '9' : text[i] != want) return false;
  }
  return true;
}

void Check(const HistoryBuffer& h, const std::vector<std::string>& elements) {
  if (h.ElementCount() != elements.size()) std::abort();
  std::string joined;
  std::uint32_t maxLines = 0;
  std::vector<std::uint32_t> odd;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i) joined += RecordSeparatorBytes;
    joined += elements[i];
    if (h.Element(i) != elements[i]) std::abort();
    if (h.LineCount(i) != PlainLineCount(elements[i])) std::abort();
    // Element 0 must match in text and line count but stays out of the maximum and the odd stamps,
    // so a history of one element has maximum 0 and no odd stamps.
    if (i == 0) continue;
    maxLines = std::max<std::uint32_t>(maxLines, h.LineCount(i));
    if (!PlainStampShape(elements[i])) odd.push_back(static_cast<std::uint32_t>(i));
  }
  if (h.Bytes() != joined) std::abort();
  if (h.MaxLineCount() != maxLines || h.OddStamps() != odd) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first half is a file; the second a series of edits, one byte each plus an argument.
  const std::string_view file = input.substr(0, size / 2);
  const std::string_view ops = input.substr(size / 2);
  HistoryBuffer h = HistoryBuffer::FromFile(file);
  const std::string mended = PlainMend(file);
  std::vector<std::string> model = PlainSplit(mended);
  if (model.size() != scrapkeep::CountSeparators(mended) + 1) std::abort();
  Check(h, model);
  {
    // Read in two pieces, cut where the edits' first byte says: indexed as at once.
    HistoryBuffer pieces;
    if (!file.empty()) std::memcpy(pieces.BeginLoad(file.size(), 0), file.data(), file.size());
    if (!ops.empty()) pieces.IndexLoaded(static_cast<unsigned char>(ops[0]) % (file.size() + 1));
    pieces.FinishLoad(file.size());
    Check(pieces, model);
  }
  for (std::size_t i = 0; i + 1 < ops.size(); i += 2) {
    const int r = static_cast<unsigned char>(ops[i + 1]) % (model.size() + 1);
    const auto snapshot = h.Snapshot();
    const std::string before(h.Bytes());
    switch (static_cast<unsigned char>(ops[i]) % 6) {
      case 0: {
        const std::string text(ops.substr(i, 3 + r % 5));  // may hold CR LF
        h.Append(text);
        model.push_back(text);
        break;
      }
      case 1:
        h.Remove(r);
        if (r >= 1 && static_cast<std::size_t>(r) < model.size()) model.erase(model.begin() + r);
        break;
      case 2:
        h.MoveToEnd(r);
        if (r >= 1 && static_cast<std::size_t>(r) < model.size()) {
          const std::string moved = model[static_cast<std::size_t>(r)];
          model.erase(model.begin() + r);
          model.push_back(moved);
        }
        break;
      case 3:
        if (static_cast<std::size_t>(r) < model.size()) {
          const std::string text = "re\r\n" + std::string(r % 7, 'x');
          h.Replace(static_cast<std::size_t>(r), text);
          model[static_cast<std::size_t>(r)] = text;
        }
        break;
      case 4:
        h.Truncate(r);
        if (static_cast<std::size_t>(r) + 1 < model.size())
          model.resize(static_cast<std::size_t>(r) + 1);
        break;
      default: {
        std::vector<int> numbers = {r, r / 2, r + 1};
        h.RemoveMany(numbers);
        std::vector<bool> gone(model.size(), false);
        for (int n : numbers)
          if (n >= 1 && static_cast<std::size_t>(n) < model.size())
            gone[static_cast<std::size_t>(n)] = true;
        std::vector<std::string> kept;
        for (std::size_t k = 0; k < model.size(); ++k)
          if (!gone[k]) kept.push_back(model[k]);
        model = kept;
        break;
      }
    }
    Check(h, model);
    if (std::string_view(snapshot.Data(), snapshot.Size()) != before) std::abort();
  }
  return 0;
}
