// The pick window in-process over the real main window: its filter narrows the rows through the
// search's scan, folded as the search folds, in either code page, and leaves the main window's
// search alone; its size follows the DPI (the Dpi test runs at 144 DPI too).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/dpi.h"
#include "commands/command_ids.h"
#include "history/history_store.h"
#include "pick/pick_window.h"
#include "settings/settings_file.h"
#include "test_support.h"
#include "utf8_texts.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

HWND Filter() {
  return FindWindowExW(PickWindow(), nullptr, L"EDIT", nullptr);
}
HWND List() {
  return FindWindowExW(PickWindow(), nullptr, WC_LISTVIEWW, nullptr);
}

// The rows shown, and which is selected.
std::vector<std::wstring> PickRows(int* selected = nullptr) {
  const HWND list = List();
  std::vector<std::wstring> rows;
  const int n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    wchar_t text[512] = {};
    LVITEMW item{};
    item.pszText = text;
    item.cchTextMax = 512;
    SendMessageW(list, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
    rows.emplace_back(text);
  }
  if (selected)
    *selected = static_cast<int>(
        SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  return rows;
}

// A key as the thread's loop meets it; true when the pick window took it.
bool Press(UINT key) {
  MSG msg{};
  msg.hwnd = Filter();
  msg.message = WM_KEYDOWN;
  msg.wParam = key;
  return PickPreTranslate(msg) == PickMessage::Done;
}

struct FilterCase {
  std::wstring typed;
  int caseSensitive;
  std::vector<std::wstring> rows;  // newest first
};

void CheckFilters(const std::vector<FilterCase>& cases, std::size_t records) {
  OnPickHotkey();
  ASSERT_TRUE(PickWindowOpen());
  ASSERT_EQ(PickRows().size(), records);
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(Utf8(c.typed) + (c.caseSensitive ? " with case" : ""));
    Settings.CaseSensitive = c.caseSensitive;
    SetWindowTextW(Filter(), c.typed.c_str());
    int selected = -2;
    EXPECT_EQ(PickRows(&selected), c.rows);
    EXPECT_EQ(selected, c.rows.empty() ? -1 : 0) << "the newest match is selected";
  }
}

}  // namespace

TEST(Pick, TheFilterFoldsAsTheSearchDoesInAUtf8History) {
  const std::wstring hello = L"\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440";
  const std::wstring shout = L"\u041f\u0420\u0418\u0412\u0415\u0422 again";
  MainWindowFixture f("CodePage=65001\r\nAutoCapture=0\r\nSearchTerm=kept\r\n",
                      HistoryBytes({Utf8(hello), "plain ascii", Utf8(shout), "caf\xC3\xA9 time"}));
  const std::vector<std::wstring> mainRows = f.Rows();
  CheckFilters({{L"\u043f\u0440\u0438\u0432\u0435\u0442", 0, {shout, hello}},
                {L"\u041f\u0440\u0438\u0432\u0435\u0442", 1, {hello}},
                {L"\u043f\u0440\u0438\u0432\u0435\u0442", 1, {}},
                {L"CAF\u00c9", 0, {L"caf\u00e9 time"}},
                {L"ASCII", 0, {L"plain ascii"}},
                {L"ASCII", 1, {}},
                {L"", 1, {L"caf\u00e9 time", shout, L"plain ascii", hello}}},
               4);
  // The main window's search and list are as they were.
  EXPECT_STREQ(Settings.SearchTerm, L"kept");
  EXPECT_EQ(f.Rows(), mainRows);
  // Down and End move the selection while the filter keeps the focus; Escape closes.
  EXPECT_TRUE(Press(VK_DOWN));
  int selected = -2;
  PickRows(&selected);
  EXPECT_EQ(selected, 1);
  EXPECT_TRUE(Press(VK_END));
  PickRows(&selected);
  EXPECT_EQ(selected, 3);
  EXPECT_TRUE(Press(VK_HOME));
  PickRows(&selected);
  EXPECT_EQ(selected, 0);
  EXPECT_FALSE(Press('A')) << "a letter is typed into the filter";
  EXPECT_TRUE(Press(VK_ESCAPE));
  EXPECT_FALSE(PickWindowOpen());
  EXPECT_FALSE(IsWindowVisible(PickWindow()));
}

TEST(Pick, TheFilterFoldsAsTheSearchDoesInTheSystemCodePage) {
  MainWindowFixture f("AutoCapture=0\r\n",
                      HistoryBytes({"Caf\xE9 au lait", "CAF\xC9 NOIR", "tea", "more tea"}));
  CheckFilters({{L"caf\u00e9", 0, {L"CAF\u00c9 NOIR", L"Caf\u00e9 au lait"}},
                {L"caf\u00e9", 1, {}},
                {L"Caf\u00e9", 1, {L"Caf\u00e9 au lait"}},
                {L"TEA", 0, {L"more tea", L"tea"}},
                {L"2024", 0, {L"more tea", L"tea", L"CAF\u00c9 NOIR", L"Caf\u00e9 au lait"}}},
               4);
}

// Rows made before an edit of the history may stand for other records: a pick then makes the
// rows again and pastes nothing.
TEST(Pick, AnEditWhileOpenMakesTheRowsAgainBeforeAPick) {
  MainWindowFixture f("AutoCapture=0\r\nAsk=0\r\n", HistoryBytes({"one", "two", "three"}));
  OnPickHotkey();
  ASSERT_EQ(PickRows(), (std::vector<std::wstring>{L"three", L"two", L"one"}));
  f.Command(ID_ClearHistory);
  EXPECT_TRUE(Press(VK_RETURN));
  EXPECT_TRUE(PickWindowOpen()) << "nothing picked";
  EXPECT_EQ(PickRows(), std::vector<std::wstring>{});
}

// A letter changes the rows with the list hidden from drawing: what it leaves on the screen (the
// rows, the selection, the scroll bar of the new count and place) is what painting the list
// whole draws.
TEST(Pick, ALetterPaintsTheListAsAWholeRepaintDoes) {
  std::vector<std::string> records;
  for (int i = 0; i < 300; ++i) records.push_back((i % 3 ? "tea " : "coffee ") + std::to_string(i));
  MainWindowFixture f("AutoCapture=0\r\n", HistoryBytes(records));
  OnPickHotkey();
  ASSERT_TRUE(PickWindowOpen());
  Settle();
  for (const wchar_t* typed : {L"c", L"coffee 2", L"", L"tea 29", L"t"}) {
    SCOPED_TRACE(Utf8(typed));
    SetWindowTextW(Filter(), typed);
    Settle();
    RedrawWindow(PickWindow(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    const std::vector<std::uint32_t> shown = WindowPixels(List(), nullptr);
    RedrawWindow(List(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    Settle();
    EXPECT_TRUE(shown == WindowPixels(List(), nullptr));
  }
}

TEST(Dpi, ThePickWindowIsScaledToItsMonitor) {
  MainWindowFixture f("AutoCapture=0\r\n", HistoryBytes({"one"}));
  OnPickHotkey();
  ASSERT_TRUE(PickWindowOpen());
  const UINT dpi = MonitorDpi(MonitorFromWindow(PickWindow(), MONITOR_DEFAULTTONEAREST));
  EXPECT_EQ(dpi, WindowDpi(nullptr));
  RECT rect{};
  GetWindowRect(PickWindow(), &rect);
  EXPECT_EQ(rect.right - rect.left, Scale(420, dpi));
  EXPECT_EQ(rect.bottom - rect.top, Scale(260, dpi));
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Filter(), WM_GETFONT, 0, 0)), sizeof(font),
             &font);
  EXPECT_EQ(font.lfHeight, -MulDiv(8, static_cast<int>(dpi), 72));
}
