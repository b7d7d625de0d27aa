// The texts of the history list's rows, made when the list asks for them, the list's type-ahead,
// and the search that chooses the records listed.
#include <algorithm>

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
  UINT maxCharSize = 1;
  ByteFold exact{};
  ByteFold folded{};
};

// The ANSI code page's width and what each byte stands for, read once.
const CodePage& AnsiCodePage() {
  static const CodePage page = [] {
    CodePage p;
    CPINFO info{};
    if (GetCPInfo(CP_ACP, &info)) p.maxCharSize = info.MaxCharSize;
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      wchar_t w = 0;
      if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, &c, 1, &w, 1) != 1) w = 0xFFFF;
      p.exact[static_cast<std::size_t>(b)] = w;
      CharLowerBuffW(&w, 1);
      p.folded[static_cast<std::size_t>(b)] = w;
    }
    return p;
  }();
  return page;
}

// The first characters of a text, up to maxChars, converting no more bytes than they take.
std::wstring WidenPrefix(std::string_view bytes, std::size_t maxChars) {
  const std::size_t most = maxChars * AnsiCodePage().maxCharSize;
  std::wstring text = WideFromAnsi(bytes.substr(0, std::max<std::size_t>(most, 1)));
  if (text.size() > maxChars) text.resize(maxChars);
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

std::vector<std::uint32_t> SearchMatches() {
  std::string term = AnsiFromWide(SearchBoxText(SearchDialog));
  const bool exact = Settings.CaseSensitive != 0;
  if (!exact && !term.empty()) CharLowerBuffA(term.data(), static_cast<DWORD>(term.size()));
  const std::wstring wideTerm = WideFromAnsi(term);
  const CodePage& page = AnsiCodePage();
  if (page.maxCharSize == 1)
    return FindRecords(History, exact ? page.exact : page.folded, wideTerm);
  return FindRecordsWith(History, [&](std::string_view record) {
    if (wideTerm.empty()) return true;
    std::wstring text = WideFromAnsi(record);
    if (!exact && !text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text.find(wideTerm) != std::wstring::npos;
  });
}

std::wstring CellTextOfRecordRow(int record, int column) {
  return CellOfRow({record, 1}, column - 1, CellBufferSize - 1);
}

bool SingleByteCodePage() {
  return AnsiCodePage().maxCharSize == 1;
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
