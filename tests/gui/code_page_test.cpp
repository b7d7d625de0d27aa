// A history kept in UTF-8 (CodePage=65001): every character survives the capture, the file, a
// reload, the list and the copy back; a history in the system's code page is converted once.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/control_ids.h"
#include "app/main_handles.h"
#include "commands/command_ids.h"
#include "history/history_store.h"
#include "platform/handles.h"
#include "platform/text.h"
#include "record_helpers.h"
#include "record_text.h"
#include "settings/settings_file.h"
#include "test_support.h"
#include "utf8_texts.h"
#include "view/history_list.h"
#include "view/search_dialog.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

// An empty clipboard, which the start of a window that captures does not record.
void EmptyTheClipboard() {
  ASSERT_TRUE(OpenClipboardPatiently());
  EmptyClipboard();
  CloseClipboard();
}

struct Face {
  std::wstring name;
  BYTE charset;
};

int CALLBACK NoteFace(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM faces) {
  reinterpret_cast<std::vector<Face>*>(faces)->push_back({lf->lfFaceName, lf->lfCharSet});
  return 1;
}

// The characters of the script texts (those of one UTF-16 unit: the list draws each unit on its
// own) that some installed font holds: only those can be drawn.
std::vector<wchar_t> CharactersTheFontsHold() {
  std::vector<wchar_t> wanted;
  for (const ScriptText& t : ScriptTexts())
    for (wchar_t c : t.text)
      if (c > 0x7F && (c < 0xD800 || c > 0xDFFF) &&
          std::find(wanted.begin(), wanted.end(), c) == wanted.end())
        wanted.push_back(c);
  std::vector<Face> faces;
  LOGFONTW all{};
  all.lfCharSet = DEFAULT_CHARSET;
  const WindowDC screen(nullptr);
  EnumFontFamiliesExW(screen.Get(), &all, NoteFace, reinterpret_cast<LPARAM>(&faces), 0);
  std::vector<wchar_t> held;
  for (const Face& face : faces) {
    LOGFONTW lf{};
    lf.lfHeight = -11;
    lf.lfCharSet = face.charset;
    lstrcpynW(lf.lfFaceName, face.name.c_str(), LF_FACESIZE);
    const FontHandle font(CreateFontIndirectW(&lf));
    const SelectedObject selected(screen.Get(), font.Get());
    std::vector<WORD> glyphs(wanted.size());
    GetGlyphIndicesW(screen.Get(), wanted.data(), static_cast<int>(wanted.size()), glyphs.data(),
                     GGI_MARK_NONEXISTING_GLYPHS);
    for (std::size_t i = 0; i < wanted.size(); ++i)
      if (glyphs[i] != 0xFFFF && std::find(held.begin(), held.end(), wanted[i]) == held.end())
        held.push_back(wanted[i]);
  }
  return held;
}

// The pixels of a text drawn in a font as the list and the status bar draw their texts.
std::vector<COLORREF> Drawn(HFONT font, const std::wstring& text) {
  const WindowDC screen(nullptr);
  const HDC dc = CreateCompatibleDC(screen.Get());
  const HBITMAP bitmap = CreateCompatibleBitmap(screen.Get(), 64, 64);
  const HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  const HGDIOBJ oldFont = SelectObject(dc, font);
  RECT r{0, 0, 64, 64};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_LEFT | DT_NOPREFIX);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) pixels.push_back(GetPixel(dc, x, y));
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return pixels;
}

// A character of a private use no font here holds: what a font draws for a glyph it lacks.
constexpr wchar_t NoGlyph[] = L"\uE000";

HFONT FontOf(HWND window) {
  return reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
}

HFONT SearchFieldFont = nullptr;
HFONT SearchDialogFont = nullptr;

// Runs in the search dialog's own loop: notes the search field's font and closes the dialog.
void CALLBACK NoteSearchFieldFont(HWND, UINT, UINT_PTR id, DWORD) {
  if (!SearchOpen || !SearchDialog) return;
  KillTimer(nullptr, id);
  SearchFieldFont = FontOf(GetDlgItem(SearchDialog, IDC_SearchText));
  SearchDialogFont = FontOf(SearchDialog);
  DestroyWindow(SearchDialog);
}

// In UTF-8 the list, the status bar and the search field draw every character of the history's
// scripts that an installed font holds, instead of the box of a missing glyph; in the system's
// code page their fonts are the ones they always had.
TEST(CodePage, TheFieldsOfTheHistorysTextDrawEveryScriptTheFontsHold) {
  const std::vector<wchar_t> held = CharactersTheFontsHold();
  ASSERT_FALSE(held.empty()) << "no installed font holds a character of the script texts";
  std::vector<std::string> records;
  for (const ScriptText& t : ScriptTexts()) records.push_back(Utf8(t.text));
  for (const char* ini : {"CodePage=65001\r\n", ""}) {
    SCOPED_TRACE(ini);
    MainWindowFixture f(std::string("Left=10\r\nTop=10\r\n") + ini,
                        ini[0] ? HistoryBytes(records) : HistoryBytes({"a"}));
    SearchFieldFont = SearchDialogFont = nullptr;
    SetTimer(nullptr, 0, 10, NoteSearchFieldFont);
    f.Command(ID_ToolSearch);
    ASSERT_TRUE(SearchFieldFont);
    if (!ini[0]) {
      LOGFONTW list{};
      GetObjectW(FontOf(ListView), sizeof(list), &list);
      EXPECT_EQ(list.lfCharSet, ANSI_CHARSET);
      EXPECT_STREQ(list.lfFaceName, L"MS Sans Serif");
      EXPECT_EQ(FontOf(StatusBar), FontOf(MainDialog)) << "the dialog's own font";
      EXPECT_EQ(SearchFieldFont, SearchDialogFont) << "the dialog's own font";
      continue;
    }
    const struct {
      const char* what;
      HFONT font;
    } fields[] = {{"the list", FontOf(ListView)},
                  {"the status bar", FontOf(StatusBar)},
                  {"the search field", SearchFieldFont}};
    for (const auto& field : fields) {
      SCOPED_TRACE(field.what);
      const std::vector<COLORREF> box = Drawn(field.font, NoGlyph);
      for (wchar_t c : held)
        EXPECT_TRUE(Drawn(field.font, std::wstring(1, c)) != box)
            << "U+" << std::hex << static_cast<unsigned>(c) << " is drawn as a missing glyph";
    }
  }
}

TEST(CodePage, Utf8TextsSurviveCaptureFileReloadListAndCopyBack) {
  EmptyTheClipboard();
  MainWindowFixture f("AutoCapture=1\r\nCodePage=65001\r\n");
  ASSERT_EQ(RecordCount(), 0);
  ASSERT_EQ(TextCodePage(), Utf8CodePage);
  std::string file;
  for (const ScriptText& t : ScriptTexts()) {
    SCOPED_TRACE(t.name);
    const int before = RecordCount();
    SetClipboardTextAsOther(t.text);
    ASSERT_TRUE(PumpUntil([&] { return RecordCount() == before + 1; }));
    EXPECT_EQ(RecordContent(RecordText(before + 1)), t.text);
    const std::string stamp(History.Element(static_cast<std::size_t>(before + 1)).substr(0, 20));
    file += "\r\n-.-.-.-. " + stamp + std::string(66, '-') + "\r\n" + Utf8(t.text);
  }
  Settle();
  EXPECT_EQ(ReadBytes(f.HistoryFile()), file) << "UTF-8, with the usual separators and stamps";

  f.Command(ID_Reload);
  const auto& texts = ScriptTexts();
  ASSERT_EQ(RecordCount(), static_cast<int>(texts.size()));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i].name);
    const int record = static_cast<int>(i) + 1;
    EXPECT_EQ(RecordContent(RecordText(record)), texts[i].text);
    const int row = RowOfRecord(record);
    ASSERT_NE(row, 0);
    EXPECT_EQ(CellText(row, 2), texts[i].text) << "the list's Content column";
    ClearRowSelection(SelectedRow());
    SelectRow(row);
    f.Command(ID_CopyItem);
    EXPECT_EQ(ClipboardText(), texts[i].text);
  }
  Settle();
  EXPECT_EQ(RecordCount(), static_cast<int>(texts.size())) << "the copies back are not captured";
}

// A cell cut to the room the list gives it ends on a whole character: no UTF-8 sequence and no
// pair of UTF-16 units is cut in two.
TEST(CodePage, ListCellsCutAtAWholeCharacter) {
  std::wstring emoji, cjk;
  for (int i = 0; i < 100; ++i) {
    emoji += L"\U0001F600";
    cjk += L"\u4e2d";
  }
  MainWindowFixture f("CodePage=65001\r\n", HistoryBytes({Utf8(emoji), Utf8(cjk)}));
  const struct {
    int record;
    const std::wstring& text;
    int room;  // characters of the caller's buffer, its NUL included
    std::size_t shown;
  } cases[] = {
      {1, emoji, 10, 8}, {1, emoji, 11, 10}, {1, emoji, 2, 0},
      {2, cjk, 10, 9},   {2, cjk, 11, 10},   {2, cjk, 1000, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.record) + " in " + std::to_string(c.room));
    std::wstring buf(static_cast<std::size_t>(c.room), L'\0');
    LVITEMW item{};
    item.iSubItem = 1;
    item.pszText = buf.data();
    item.cchTextMax = c.room;
    SendMessageW(ListView, LVM_GETITEMTEXTW, static_cast<WPARAM>(RowOfRecord(c.record) - 1),
                 reinterpret_cast<LPARAM>(&item));
    const std::wstring shown(buf.c_str());
    EXPECT_EQ(shown, c.text.substr(0, c.shown));
  }
}

// The shortest text kept is counted in bytes of UTF-8, not in characters.
TEST(CodePage, MinTextLengthCountsTheBytesOfUtf8) {
  MainWindowFixture f("AutoCapture=1\r\nCodePage=65001\r\nMinTextLength=7\r\n");
  const struct {
    std::wstring text;
    bool kept;
  } cases[] = {
      {L"\u4e2d\u6587", false},       // two characters, six bytes
      {L"\u4e2d\u6587\u5b57", true},  // three characters, nine bytes
      {L"abcdef", false},
      {L"abcdefg", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.text));
    const int before = RecordCount();
    SetClipboardTextAsOther(c.text);
    Settle();
    EXPECT_EQ(RecordCount(), before + (c.kept ? 1 : 0));
  }
}

// A history file that is not UTF-8 is converted once from the system's code page, its old form
// kept beside it under the name the box gives; a file that is UTF-8 already is used as it is,
// and so is a record in UTF-8 among others in the system's code page.
TEST(CodePage, AHistoryInTheSystemCodePageIsConvertedOnceAndItsOldFormKept) {
  const struct {
    const char* name;
    std::string bytes;
    std::wstring content;
    bool converted;
    std::string after;  // the file once converted
  } cases[] = {
      {"Cp1252", HistoryBytes({"caf\xE9 na\xEFve", "\x80 5"}), L"caf\u00e9 na\u00efve", true,
       HistoryBytes({"caf\xC3\xA9 na\xC3\xAFve", "\xE2\x82\xAC 5"})},
      {"Mixed", HistoryBytes({"caf\xC3\xA9 \xE4\xB8\xAD", "\x80 5"}), L"caf\u00e9 \u4e2d", true,
       HistoryBytes({"caf\xC3\xA9 \xE4\xB8\xAD", "\xE2\x82\xAC 5"})},
      // One byte of the code page in a record of UTF-8: only it is converted (the first
      // record's "\xC3\xA9" stays one character, never "\xC3\x83\xC2\xA9").
      {"OneBadByte", HistoryBytes({"caf\xC3\xA9 \xE4\xB8\xAD \xE9t\xE9", "\x80 5"}),
       L"caf\u00e9 \u4e2d \u00e9t\u00e9", true,
       HistoryBytes({"caf\xC3\xA9 \xE4\xB8\xAD \xC3\xA9t\xC3\xA9", "\xE2\x82\xAC 5"})},
      // A character cut short: its two bytes, the part a decoder replaces, are the code page's.
      {"CutCharacter", HistoryBytes({"\xC3\xA9 \xE2\x82x \xE2\x82\xAC", "\x80 5"}),
       L"\u00e9 \u00e2\u201ax \u20ac", true,
       HistoryBytes({"\xC3\xA9 \xC3\xA2\xE2\x80\x9Ax \xE2\x82\xAC", "\xE2\x82\xAC 5"})},
      {"Utf8", HistoryBytes({"caf\xC3\xA9 \xE4\xB8\xAD", "x"}), L"caf\u00e9 \u4e2d", false, {}},
      {"Ascii", HistoryBytes({"plain", "text"}), L"plain", false, {}},
  };
  ASSERT_EQ(GetACP(), 1252u) << "the cases are written in code page 1252";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindowFixture f("CodePage=65001\r\n", c.bytes, false);
    const std::wstring kept = f.HistoryFile() + L".cp1252";
    {
      BoxAnswerer ok(IDOK);
      f.Start();
      if (c.converted) {
        ASSERT_TRUE(ok.WaitForBox());
        EXPECT_NE(ok.LastText().find(L"\r\n" + kept), std::wstring::npos) << ok.LastText();
      }
      Settle();
      EXPECT_EQ(ok.Count(), c.converted ? 1 : 0);
    }
    EXPECT_EQ(RecordContent(RecordText(1)), c.content);
    EXPECT_EQ(Exists(kept), c.converted);
    if (c.converted) {
      EXPECT_EQ(ReadBytes(kept), c.bytes) << "the old form, byte for byte";
      EXPECT_EQ(ReadBytes(f.HistoryFile()), c.after);
      EXPECT_EQ(RecordContent(RecordText(2)), L"\u20ac 5");
    } else {
      EXPECT_EQ(ReadBytes(f.HistoryFile()), c.bytes);
    }
    // The next start finds UTF-8: nothing more is converted or kept.
    const std::string now = ReadBytes(f.HistoryFile());
    f.Close();
    {
      BoxAnswerer ok(IDOK);
      f.Start();
      Settle();
      EXPECT_EQ(ok.Count(), 0);
    }
    EXPECT_EQ(ReadBytes(f.HistoryFile()), now);
    EXPECT_FALSE(Exists(kept + L".2"));
    EXPECT_EQ(RecordContent(RecordText(1)), c.content);
  }
}

}  // namespace
