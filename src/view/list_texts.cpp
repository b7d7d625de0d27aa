// The texts of the history list's rows, made when the list asks for them, the list's type-ahead,
// and the search that chooses the records listed.
#include <algorithm>
#include <optional>

#include "app/control_ids.h"
#include "history/history_store.h"
#include "platform/text.h"
#include "settings/numbers.h"
#include "settings/settings_file.h"
#include "view/history_list.h"
#include "view/list_rows.h"
#include "view/search_dialog.h"

namespace scrapkeep {

namespace {

struct CodePage {
  unsigned codePage = 0;
  UINT maxCharSize = 1;
  ByteFold exact{};
  ByteFold folded{};
};

// The code page's width and what each byte stands for on its own (0xFFFF for a byte that is no
// character alone, such as every byte of UTF-8 past ASCII), read once for each code page used.
const CodePage& AnsiCodePage() {
  static CodePage page;
  static bool made = false;
  if (made && page.codePage == TextCodePage()) return page;
  CodePage p;
  p.codePage = TextCodePage();
  CPINFO info{};
  if (GetCPInfo(p.codePage, &info)) p.maxCharSize = info.MaxCharSize;
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const std::wstring one = WideFromAnsi(std::string_view(&c, 1));
    wchar_t w = one.size() == 1 && !(p.codePage == Utf8CodePage && b >= 0x80) ? one[0] : 0xFFFF;
    p.exact[static_cast<std::size_t>(b)] = w;
    if (w != 0xFFFF) CharLowerBuffW(&w, 1);
    p.folded[static_cast<std::size_t>(b)] = w;
  }
  page = p;
  made = true;
  return page;
}

// The first characters of a text, up to maxChars, converting no more bytes than they take and
// cutting no character of UTF-8 in two.
std::wstring WidenPrefix(std::string_view bytes, std::size_t maxChars) {
  const std::size_t most = std::max<std::size_t>(maxChars * AnsiCodePage().maxCharSize, 1);
  const std::size_t n = TextIsUtf8() ? Utf8PrefixLength(bytes, most) : std::min(most, bytes.size());
  std::wstring text = WideFromAnsi(bytes.substr(0, n));
  if (text.size() > maxChars) {
    text.resize(maxChars);
    // Nor a character of two UTF-16 units.
    if (IS_HIGH_SURROGATE(text.back())) text.pop_back();
  }
  return text;
}

// Cut at the first NUL, as the list reads its texts.
std::wstring UpToNul(std::wstring text) {
  const std::size_t nul = text.find(L'\0');
  if (nul != std::wstring::npos) text.resize(nul);
  return text;
}

void FillDisplayInfo(NMLVDISPINFOW& info) {
  LVITEMW& item = info.item;
  const std::size_t row =
      item.iItem < 0 ? ListRowsShown.RowCount() : static_cast<std::size_t>(item.iItem);
  if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
    const auto room = static_cast<std::size_t>(item.cchTextMax);
    const std::wstring text = CellOf(row, item.iSubItem, room - 1);
    std::copy(text.begin(), text.end(), item.pszText);
    item.pszText[text.size()] = L'\0';
  }
  if ((item.mask & LVIF_STATE) && (item.stateMask & LVIS_STATEIMAGEMASK)) {
    item.state &= ~LVIS_STATEIMAGEMASK;
    item.state |= StateImageAt(row);
  }
}

// Whether the record number's text (" 12") begins with the typed text, or is it with `whole`.
// The typed text is a blank and digits: see TypedNumber.
bool NumberBegins(int number, std::wstring_view typed, bool whole) {
  wchar_t digits[16];
  std::size_t n = 0;
  for (auto v = static_cast<unsigned>(number); n == 0 || v; v /= 10)
    digits[n++] = static_cast<wchar_t>(L'0' + v % 10);
  const std::size_t wanted = typed.size() - 1;  // without the blank
  if (wanted > n || (whole && wanted != n)) return false;
  for (std::size_t k = 0; k < wanted; ++k)
    if (typed[1 + k] != digits[n - 1 - k]) return false;
  return true;
}

// How a typed text can match an Item text, which is empty or a blank and a number: `Any` for a
// text of other characters than the plain ASCII ones, compared as the platform compares them;
// `Never` for an ASCII text that is not a blank and digits; `Number` for a blank and digits.
enum class Typed { Any, Never, Number };
Typed TypedNumber(std::wstring_view typed) {
  for (wchar_t c : typed)
    if (c >= 0x80) return Typed::Any;
  if (typed[0] != L' ') return Typed::Never;
  for (std::size_t k = 1; k < typed.size(); ++k)
    if (typed[k] < L'0' || typed[k] > L'9') return Typed::Never;
  return Typed::Number;
}

// Typing in the list looks for the next row whose Item text begins with what was typed. Record
// numbers are compared as numbers, so a key press that finds nothing costs no text per row.
LRESULT FindRow(const NMLVFINDITEMW& find) {
  if (!(find.lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || !find.lvfi.psz) return -1;
  const std::wstring wanted = find.lvfi.psz;
  const std::size_t rows = ListRowsShown.RowCount();
  if (rows == 0 || wanted.empty()) return -1;
  const Typed kind = TypedNumber(wanted);
  if (kind == Typed::Never) return -1;
  const bool whole = !(find.lvfi.flags & LVFI_PARTIAL);
  const std::size_t start = find.iStart < 0 ? 0 : static_cast<std::size_t>(find.iStart) % rows;
  for (std::size_t k = 0; k < rows; ++k) {
    const std::size_t row = (start + k) % rows;
    if (!(find.lvfi.flags & LVFI_WRAP) && row < start) break;
    if (kind == Typed::Number) {
      const RowRef ref = ListRowsShown.At(row);
      if (ref.RecordRow() && NumberBegins(ref.record, wanted, whole))
        return static_cast<LRESULT>(row);
      continue;
    }
    const std::wstring item = CellOf(row, 0, CellBufferSize - 1);
    if (item.size() < wanted.size()) continue;
    if (CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, item.c_str(),
                       static_cast<int>(wanted.size()), wanted.c_str(),
                       static_cast<int>(wanted.size())) == CSTR_EQUAL &&
        (!whole || item.size() == wanted.size()))
      return static_cast<LRESULT>(row);
  }
  return -1;
}

}  // namespace

std::wstring CellOfRow(RowRef ref, int column, std::size_t maxChars) {
  if (ref.record < 1 || ref.record > RecordCount()) return {};
  const auto index = static_cast<std::size_t>(ref.record);
  const std::string_view record = History.Element(index);
  std::wstring text;
  switch (column) {
    case 0:
      if (ref.RecordRow()) text = NumberText(ref.record);
      break;
    case 1:
      // A record without any CR LF has no content line 1: its Content column stays empty.
      if (ref.line <= History.LineCount(index))
        text = WidenPrefix(RecordLine(record, ref.line), maxChars);
      break;
    case 2:
      if (ref.RecordRow()) text = NumberText(History.LineCount(index));
      break;
    case 3:
      if (ref.RecordRow()) text = StampOf(record, WideFromAnsi);
      break;
    default:
      break;
  }
  text = UpToNul(std::move(text));
  if (text.size() > maxChars) text.resize(maxChars);
  return text;
}

std::wstring CellOf(std::size_t row, int column, std::size_t maxChars) {
  if (row >= ListRowsShown.RowCount()) return {};
  return CellOfRow(ListRowsShown.At(row), column, maxChars);
}

namespace {

// Whether the record holds the term (already folded when the search ignores case), decoded and
// folded as a whole: the path of every term that the byte scans cannot serve.
bool RecordHolds(std::string_view record, const std::wstring& term, bool exact) {
  std::wstring text = WideFromAnsi(record);
  if (!exact && !text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text.find(term) != std::wstring::npos;
}

// The records whose bytes hold these bytes, found by the byte scan.
std::vector<std::uint32_t> RecordsWithBytes(const std::string& bytes) {
  static const ByteFold identity = [] {
    ByteFold f{};
    for (std::size_t b = 0; b < 256; ++b) f[b] = static_cast<wchar_t>(b);
    return f;
  }();
  std::wstring term;
  for (char b : bytes) term.push_back(static_cast<wchar_t>(static_cast<unsigned char>(b)));
  return FindRecords(History, identity, term);
}

// Every character of the plane, surrogates aside, folded as a search without case folds it.
const std::wstring& FoldedPlane() {
  static const std::wstring plane = [] {
    std::wstring all(0x10000, L'\0');
    for (std::size_t c = 0; c < all.size(); ++c) all[c] = static_cast<wchar_t>(c);
    CharLowerBuffW(all.data(), 0xD800);
    CharLowerBuffW(all.data() + 0xE000, 0x2000);
    return all;
  }();
  return plane;
}

// Every character of the plane that a search without case folds to another one, beside the one
// it folds to, in the order of the latter.
const std::vector<std::pair<wchar_t, wchar_t>>& FoldedToOther() {
  static const std::vector<std::pair<wchar_t, wchar_t>> pairs = [] {
    const std::wstring& plane = FoldedPlane();
    std::vector<std::pair<wchar_t, wchar_t>> out;
    for (std::size_t x = 0; x < plane.size(); ++x)
      if (plane[x] != x) out.emplace_back(plane[x], static_cast<wchar_t>(x));
    std::sort(out.begin(), out.end());
    return out;
  }();
  return pairs;
}

// The characters of the plane that fold to c: c itself unless it folds to another one.
std::vector<wchar_t> FormsOf(wchar_t c) {
  std::vector<wchar_t> forms;
  if (FoldedPlane()[c] == c) forms.push_back(c);
  const auto& pairs = FoldedToOther();
  for (auto it = std::lower_bound(pairs.begin(), pairs.end(), std::make_pair(c, wchar_t(0)));
       it != pairs.end() && it->first == c; ++it)
    forms.push_back(it->second);
  return forms;
}

// Two UTF-16 units as one number, the first in the high half.
std::uint32_t UnitsOf(const wchar_t* units) {
  return (static_cast<std::uint32_t>(units[0]) << 16) | units[1];
}

// The characters past the plane (each two UTF-16 units) that a search without case folds to
// another one, each as its two units: the folded one, then the character itself. Made on the
// first term that holds such a character.
const std::vector<std::pair<std::uint32_t, std::uint32_t>>& PairsFoldedToOther() {
  static const std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs = [] {
    constexpr std::uint32_t Count = 0x100000;
    std::wstring all(Count * 2, L'\0');
    for (std::uint32_t c = 0; c < Count; ++c) {
      all[2 * c] = static_cast<wchar_t>(0xD800 + (c >> 10));
      all[2 * c + 1] = static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    }
    std::wstring folded = all;
    CharLowerBuffW(folded.data(), static_cast<DWORD>(folded.size()));
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (std::uint32_t c = 0; c < Count; ++c)
      if (folded[2 * c] != all[2 * c] || folded[2 * c + 1] != all[2 * c + 1])
        out.emplace_back(UnitsOf(folded.data() + 2 * c), UnitsOf(all.data() + 2 * c));
    std::sort(out.begin(), out.end());
    return out;
  }();
  return pairs;
}

// The byte sequences a character of the term (one UTF-16 unit, or two of a pair) stands for in
// a UTF-8 history: its own, or without case those of every character that folds to it.
std::vector<std::string> SequencesOf(const std::wstring& c, bool exact) {
  std::vector<std::string> out;
  if (exact) {
    out.push_back(AnsiFromWide(c));
  } else if (c.size() == 1) {
    for (wchar_t x : FormsOf(c[0])) out.push_back(AnsiFromWide(std::wstring(1, x)));
  } else {
    std::wstring folded = c;
    CharLowerBuffW(folded.data(), 2);
    if (folded == c) out.push_back(AnsiFromWide(c));
    const auto& pairs = PairsFoldedToOther();
    const std::uint32_t key = UnitsOf(c.data());
    for (auto it = std::lower_bound(pairs.begin(), pairs.end(), std::make_pair(key, 0u));
         it != pairs.end() && it->first == key; ++it) {
      const wchar_t units[2] = {static_cast<wchar_t>(it->second >> 16),
                                static_cast<wchar_t>(it->second & 0xFFFF)};
      out.push_back(AnsiFromWide(std::wstring_view(units, 2)));
    }
  }
  return out;
}

// The records of a UTF-8 history that hold the term (folded when without case), found by the
// scan of each character's byte sequences: a record decoded holds the term exactly where its
// bytes hold a sequence of each character in turn, since UTF-8 decodes each sequence that
// begins where a character's bytes begin into that character, and the folding maps each
// character on its own. Nothing (no value) when the scan cannot serve the term; a lone
// surrogate, which no decoded text holds, is left to the decoding path too.
std::optional<std::vector<std::uint32_t>> Utf8SequenceMatches(const std::wstring& term,
                                                              bool exact) {
  std::vector<std::vector<std::string>> forms;
  for (std::size_t k = 0; k < term.size(); ++k) {
    const std::size_t units =
        IS_HIGH_SURROGATE(term[k]) && k + 1 < term.size() && IS_LOW_SURROGATE(term[k + 1]) ? 2 : 1;
    if (units == 1 && term[k] >= 0xD800 && term[k] <= 0xDFFF) return std::nullopt;
    forms.push_back(SequencesOf(term.substr(k, units), exact));
    k += units - 1;
  }
  return FindRecordsOfForms(History, forms);
}

// The characters past ASCII that fold to an ASCII one (the Kelvin sign to "k", say), with it.
const std::vector<std::pair<wchar_t, wchar_t>>& FoldedToAscii() {
  static const std::vector<std::pair<wchar_t, wchar_t>> pairs = [] {
    const std::wstring& plane = FoldedPlane();
    std::vector<std::pair<wchar_t, wchar_t>> out;
    for (std::size_t x = 0x80; x < plane.size(); ++x)
      if (plane[x] < 0x80) out.emplace_back(plane[x], static_cast<wchar_t>(x));
    return out;
  }();
  return pairs;
}

// The records that hold the term (folded, past ASCII) without case, for a term the scan of
// forms cannot serve. Such a record holds one of the forms of the term's first character past
// ASCII, and only the records that the byte scan finds holding one are decoded. A term that
// holds the replacement character (which stands for bytes that are no UTF-8) is looked for in
// every record.
std::vector<std::uint32_t> FoldedMatches(const std::wstring& term) {
  const auto holds = [&](std::string_view record) { return RecordHolds(record, term, false); };
  std::size_t k = 0;
  while (k < term.size() && term[k] < 0x80) ++k;
  if (k == term.size() || term.find(L'\xFFFD') != std::wstring::npos)
    return FindRecordsWith(History, holds);
  const bool pair =
      IS_HIGH_SURROGATE(term[k]) && k + 1 < term.size() && IS_LOW_SURROGATE(term[k + 1]);
  const std::vector<std::string> forms = SequencesOf(term.substr(k, pair ? 2 : 1), false);
  std::vector<std::uint32_t> candidates;
  for (const std::string& form : forms) {
    const std::vector<std::uint32_t> found = RecordsWithBytes(form);
    candidates.insert(candidates.end(), found.begin(), found.end());
  }
  if (forms.size() > 1) {
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  }
  std::vector<std::uint32_t> out;
  for (std::uint32_t r : candidates)
    if (holds(History.Element(r))) out.push_back(r);
  return out;
}

// The search of a UTF-8 history. A byte of ASCII never occurs inside another character's
// bytes, and equal characters have equal bytes, so the byte scan serves an exact ASCII term; an
// ASCII term without case also needs the few records that hold a character past ASCII that
// folds to one of its letters. A term with a character past ASCII is found by the scan of the
// byte sequences of its characters' forms; only a term that holds the replacement character
// (which stands for bytes that are no UTF-8), or one that scan cannot serve, is looked for in
// the records decoded.
std::vector<std::uint32_t> Utf8SearchMatches(const std::wstring& typed, bool exact) {
  std::wstring term = ThroughAnsi(typed);
  if (!exact && !term.empty()) CharLowerBuffW(term.data(), static_cast<DWORD>(term.size()));
  const bool ascii = std::all_of(term.begin(), term.end(), [](wchar_t c) { return c < 0x80; });
  const bool decodable = term.find(L'\xFFFD') == std::wstring::npos;
  if (term.empty() || (exact && ascii)) return RecordsWithBytes(AnsiFromWide(term));
  if (!ascii) {
    if (decodable)
      if (auto found = Utf8SequenceMatches(term, exact)) return std::move(*found);
    if (exact && decodable) return RecordsWithBytes(AnsiFromWide(term));
    if (!exact) return FoldedMatches(term);
    return FindRecordsWith(
        History, [&](std::string_view record) { return RecordHolds(record, term, true); });
  }
  std::vector<std::uint32_t> found = FindRecords(History, AnsiCodePage().folded, term);
  std::vector<std::uint32_t> more;
  for (const auto& [plain, other] : FoldedToAscii()) {
    if (term.find(plain) == std::wstring::npos) continue;
    for (std::uint32_t r : RecordsWithBytes(AnsiFromWide(std::wstring(1, other))))
      if (RecordHolds(History.Element(r), term, false)) more.push_back(r);
  }
  if (more.empty()) return found;
  found.insert(found.end(), more.begin(), more.end());
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

}  // namespace

std::vector<std::uint32_t> RecordsHolding(const std::wstring& typed, bool exact) {
  if (TextIsUtf8()) return Utf8SearchMatches(typed, exact);
  std::string term = AnsiFromWide(typed);
  if (!exact && !term.empty()) CharLowerBuffA(term.data(), static_cast<DWORD>(term.size()));
  const std::wstring wideTerm = WideFromAnsi(term);
  const CodePage& page = AnsiCodePage();
  if (page.maxCharSize == 1)
    return FindRecords(History, exact ? page.exact : page.folded, wideTerm);
  return FindRecordsWith(History, [&](std::string_view record) {
    return wideTerm.empty() || RecordHolds(record, wideTerm, exact);
  });
}

std::vector<std::uint32_t> SearchMatches() {
  return RecordsHolding(SearchBoxText(SearchDialog), Settings.CaseSensitive != 0);
}

std::wstring CellTextOfRecordRow(int record, int column) {
  return CellOfRow({record, 1}, column - 1, CellBufferSize - 1);
}

bool SingleByteCodePage() {
  return AnsiCodePage().maxCharSize == 1;
}

bool AsciiBytesAreCharacters() {
  return SingleByteCodePage() || TextIsUtf8();
}

const ByteFold& AnsiCharacters() {
  return AnsiCodePage().exact;
}

bool OnHistoryListNotify(const NMHDR* header, LRESULT& result) {
  if (header->idFrom != IDC_ListView) return false;
  if (header->code == LVN_GETDISPINFOW) {
    FillDisplayInfo(*reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(header)));
    result = 0;
    return true;
  }
  if (header->code == LVN_ODFINDITEMW) {
    result = FindRow(*reinterpret_cast<const NMLVFINDITEMW*>(header));
    return true;
  }
  return false;
}

}  // namespace scrapkeep
