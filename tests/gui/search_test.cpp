// The search dialog over the real main window: it runs a message loop of its own, so each test
// hands it a list of steps that run one after the other inside that loop.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/control_ids.h"
#include "commands/command_ids.h"
#include "commands/menus.h"
#include "history/history_store.h"
#include "mainwindow/main_window.h"
#include "platform/text.h"
#include "settings/settings_file.h"
#include "test_support.h"
#include "utf8_texts.h"
#include "view/history_list.h"
#include "view/search_dialog.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

using Step = std::function<void(HWND dialog)>;

// Points at the vector held by the running RunSearchDialog call, because a timer callback gets no
// argument for data of its own. It is null between calls.
std::vector<Step>* Steps = nullptr;
// Index of the step to run next, which also equals the number of steps started so far;
// RunSearchDialog returns it.
std::size_t NextStep = 0;
UINT_PTR StepTimer = 0;

// Timer messages come only when no other message is waiting, so every step runs after all that
// the step before it posted has been handled. After the last step the dialog is closed.
void CALLBACK RunNextStep(HWND, UINT, UINT_PTR, DWORD) {
  // The index moves on before the step's body runs, so a step that dispatches messages itself
  // cannot be entered a second time by a nested tick. With two steps, ticks one and two run them
  // and tick three closes the dialog.
  if (NextStep < Steps->size()) {
    (*Steps)[NextStep++](SearchDialog);
  } else if (SearchOpen && IsWindow(SearchDialog)) {
    // Only the thread that created a window may destroy it, and this callback runs on that thread,
    // inside the dialog's loop. The timer keeps ticking until it is killed, so the test above lets
    // later ticks pass once the dialog is gone.
    DestroyWindow(SearchDialog);
  }
}

// Opens the search dialog with the command, as the toolbar and keys do, and runs the steps in
// its loop. Returns the number of steps that ran. A watchdog closes the dialog and wakes the
// thread if the loop does not end, so no test can wait for ever; needing it is a failure.
std::size_t RunSearchDialog(std::vector<Step> steps) {
  Steps = &steps;
  NextStep = 0;
  // With no window given, the ticks go to this thread's queue and are dispatched by whichever loop
  // is running, here the dialog's. The timer has to exist before the command is sent, since that
  // call comes back only after the dialog has closed.
  StepTimer = SetTimer(nullptr, 0, 10, RunNextStep);
  const DWORD thread = GetCurrentThreadId();
  std::atomic<bool> done{false}, rescued{false};
  std::thread watchdog([&] {
    WaitUntil([&] { return done.load(); });
    // Reached with done still false only if the wait gave up. The closing is repeated because one
    // posted message may come too early or be swallowed.
    while (!done) {
      rescued = true;
      // Posted rather than destroyed directly, because this is not the thread that owns the
      // window. The empty thread message that follows wakes a loop that is blocked with no dialog
      // left to close.
      if (SearchDialog) PostMessageW(SearchDialog, WM_COMMAND, IDCANCEL, 0);
      PostThreadMessageW(thread, WM_NULL, 0, 0);
      Sleep(100);
    }
  });
  // Blocks until the dialog's loop has ended, so all the steps run within this one call.
  SendMessageW(MainDialog, WM_COMMAND, ID_ToolSearch, 0);
  done = true;
  // The watchdog uses done, rescued and thread by reference, so it must have finished before they
  // go out of scope. Joining first also settles the value of rescued before it is checked below.
  watchdog.join();
  // The timer goes before the pointer is cleared, because its callback reads the vector through
  // Steps without a null check.
  KillTimer(nullptr, StepTimer);
  Steps = nullptr;
  EXPECT_FALSE(rescued) << "the search dialog's loop did not end by itself";
  return NextStep;
}

std::wstring BoxText(HWND dialog) {
  // Text beyond 1023 characters would be cut to fit the buffer.
  wchar_t buf[1024] = {};
  GetDlgItemTextW(dialog, IDC_SearchText, buf, 1024);
  return buf;
}

// Types a text into the search box and presses "Search".
Step SearchFor(std::wstring text) {
  // The text is captured by value: the step runs long after SearchFor has returned and its
  // parameter is gone.
  return [text](HWND dialog) {
    SetDlgItemTextW(dialog, IDC_SearchText, text.c_str());
    // Sent, not posted, so the search is finished when the step returns. The focus is not moved to
    // the button as a real click would do, so tests that look at the focus afterwards see what the
    // dialog itself did.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_SearchButton, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_SearchButton)));
  };
}

// Posts a key press and release. They have to travel through the queue, because the dialog's loop
// translates Enter, Escape, Tab and the main window's keys there; a sent message would bypass it.
// The lParam of the press is a repeat count of 1; the release adds the two top bits that mark a
// key that was down and is now going up.
void PostKey(HWND target, UINT key) {
  PostMessageW(target, WM_KEYDOWN, key, 1);
  PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

// The Item column of every row, as numbers.
std::vector<int> Listed() {
  // Rows count from 1, and the numbers come out in the order shown. A row with an empty Item cell
  // is skipped, so the result can be shorter than RowCount().
  std::vector<int> out;
  for (int row = 1; row <= RowCount(); ++row)
    if (!CellText(row, 1).empty()) out.push_back(_wtoi(CellText(row, 1).c_str()));
  return out;
}

// Records are numbered from 1 in this order. The three spellings of apple tell the case modes
// apart: ignoring case finds 1, 2 and 4, "apple" with case finds only 2, and "APPLE" with case
// only 4.
const std::vector<std::string> Fruit = {"Apple pie", "apple juice", "banana", "APPLE", "cherry"};

BOOL CALLBACK CountSearchDialog(HWND w, LPARAM p) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  wchar_t title[32] = {};
  GetWindowTextW(w, title, 32);
  // The process is compared as well as the title, since another program may show a window called
  // "Search" too.
  if (pid == GetCurrentProcessId() && IsWindowVisible(w) && lstrcmpW(title, L"Search") == 0)
    ++*reinterpret_cast<int*>(p);
  // TRUE keeps the enumeration going; stopping at the first match would hide a second dialog.
  return TRUE;
}

// The search dialogs of this process that are on screen.
int OpenSearchDialogs() {
  int n = 0;
  EnumWindows(CountSearchDialog, reinterpret_cast<LPARAM>(&n));
  return n;
}

}  // namespace

TEST(Search, DialogIsBuiltAsDescribed) {
  // A window where the dialog beside it fits the screen.
  MainWindowFixture f("Left=100\r\nTop=80\r\nSearchTerm=remembered\r\nCaseSensitive=1\r\n",
                      HistoryBytes(Fruit));
  // All checks sit in a single step because the dialog exists only while its loop runs.
  const std::size_t ran = RunSearchDialog({[](HWND dialog) {
    ASSERT_TRUE(IsWindow(dialog));
    EXPECT_TRUE(SearchOpen);
    wchar_t title[32] = {};
    GetWindowTextW(dialog, title, 32);
    EXPECT_STREQ(title, L"Search");
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), MainDialog);
    EXPECT_FALSE(GetWindowLongW(dialog, GWL_STYLE) & WS_CHILD);
    const DWORD style = static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE));
    // Compared with the whole value, not just with zero: WS_CAPTION is made of two bits, and a
    // window with only one of them would otherwise pass.
    for (DWORD bit : {DWORD(WS_CAPTION), DWORD(WS_SYSMENU), DWORD(WS_CLIPCHILDREN)})
      EXPECT_EQ(style & bit, bit) << std::hex << bit;
    for (DWORD bit : {DWORD(WS_THICKFRAME), DWORD(WS_MINIMIZEBOX), DWORD(WS_MAXIMIZEBOX)})
      EXPECT_EQ(style & bit, 0u) << std::hex << bit;
    // These three extended styles are accepted whether present or not; any other one fails the
    // test.
    EXPECT_EQ(GetWindowLongW(dialog, GWL_EXSTYLE) & ~WS_EX_WINDOWEDGE & ~WS_EX_CONTROLPARENT &
                  ~WS_EX_DLGMODALFRAME,
              0);
    EXPECT_EQ(GetMenu(dialog), nullptr);

    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, 330);
    EXPECT_EQ(client.bottom, 75);
    // The dialog's place is measured from the corner of the main window's client area, below its
    // caption and menu, and not from its outer frame.
    POINT corner{0, 0};
    ClientToScreen(MainDialog, &corner);
    RECT outer{};
    GetWindowRect(dialog, &outer);
    EXPECT_EQ(outer.left, corner.x + 300);
    EXPECT_EQ(outer.top, corner.y + 100);

    EXPECT_NE(SendMessageW(dialog, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageW(dialog, WM_GETICON, ICON_SMALL, 0), 0);

    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTW lf{};
    GetObjectW(font, sizeof(lf), &lf);
    EXPECT_STREQ(lf.lfFaceName, L"MS Sans Serif");
    EXPECT_TRUE(lf.lfWeight == FW_NORMAL || lf.lfWeight == FW_DONTCARE) << lf.lfWeight;

    struct Expected {
      int id;
      const wchar_t* cls;
      const wchar_t* text;
      RECT place;  // left, top, right, bottom in the client area
      bool visible;
    };
    // The order matters as much as the contents, since the loop below compares it with the order
    // of the child windows. Ok and Cancel are hidden and also lie at 230, far below the 75 pixels
    // of client height.
    const Expected expected[] = {
        {IDC_CaseSensitive, L"Button", L"Case Sensitive", {60, 45, 160, 65}, true},
        {IDC_FindLabel, L"Static", L"Find This:", {5, 10, 65, 30}, true},
        {IDC_SearchText, L"Edit", L"remembered", {60, 10, 245, 30}, true},
        {IDC_SearchButton, L"Button", L"Search", {260, 10, 310, 35}, true},
        {IDOK, L"Button", L"Ok", {200, 230, 220, 250}, false},
        {IDCANCEL, L"Button", L"Cancel", {230, 230, 250, 250}, false},
    };
    HWND child = GetWindow(dialog, GW_CHILD);
    for (const Expected& e : expected) {
      SCOPED_TRACE(e.id);
      ASSERT_NE(child, nullptr);
      EXPECT_EQ(GetDlgCtrlID(child), e.id);
      wchar_t cls[32] = {}, text[64] = {};
      GetClassNameW(child, cls, 32);
      GetWindowTextW(child, text, 64);
      EXPECT_EQ(lstrcmpiW(cls, e.cls), 0) << cls;
      EXPECT_STREQ(text, e.text);
      RECT r{};
      GetWindowRect(child, &r);
      // Treats the rectangle as two points and turns both from screen to client coordinates, the
      // units used in the table.
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
      EXPECT_EQ(r.left, e.place.left);
      EXPECT_EQ(r.top, e.place.top);
      EXPECT_EQ(r.right, e.place.right);
      EXPECT_EQ(r.bottom, e.place.bottom);
      EXPECT_EQ(IsWindowVisible(child) != 0, e.visible);
      EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)), font);
      const LONG style = GetWindowLongW(child, GWL_STYLE);
      // The class is checked too because the same style bits have another meaning in an edit or
      // static control; the value of a default push button there would mean centred text.
      EXPECT_EQ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && lstrcmpiW(cls, L"Button") == 0, false)
          << "no default push button";
      child = GetWindow(child, GW_HWNDNEXT);
    }
    // The list of children must end here, so an extra control fails the test.
    EXPECT_EQ(child, nullptr);
    EXPECT_TRUE(GetWindowLongW(GetDlgItem(dialog, IDC_SearchText), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_EQ(GetWindowLongW(GetDlgItem(dialog, IDC_CaseSensitive), GWL_STYLE) & BS_TYPEMASK,
              BS_AUTOCHECKBOX);
  }});
  EXPECT_EQ(ran, 1u);
  EXPECT_FALSE(SearchOpen);
  EXPECT_FALSE(IsWindow(SearchDialog));
}

TEST(Search, OpensWithTheRememberedTermSelectedAndFocused) {
  struct Case {
    std::string ini;
    UINT check;
  };
  for (const Case& c : {Case{"SearchTerm=apple\r\nCaseSensitive=1\r\n", BST_CHECKED},
                        Case{"SearchTerm=apple\r\nCaseSensitive=0\r\n", BST_UNCHECKED}}) {
    SCOPED_TRACE(c.ini);
    MainWindowFixture f(c.ini, HistoryBytes(Fruit));
    RunSearchDialog({[&](HWND dialog) {
      HWND box = GetDlgItem(dialog, IDC_SearchText);
      EXPECT_EQ(BoxText(dialog), L"apple");
      EXPECT_EQ(GetFocus(), box);
      EXPECT_EQ(GetActiveWindow(), dialog);
      // Starting values that no correct answer has, so a message that wrote nothing cannot pass.
      // The expected range 0 to 5 is the whole of "apple".
      DWORD start = 99, end = 99;
      SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
      EXPECT_EQ(start, 0u);
      EXPECT_EQ(end, 5u);
      EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_CaseSensitive, BM_GETCHECK, 0, 0), c.check);
    }});
  }
}

struct SearchCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters and
  // digits.
  const char* name;
  int caseSensitive;
  std::wstring term;
  std::vector<int> listed;  // in the order shown
  // Rows that leave this out get 0, the oldest record first.
  int recentOnTop = 0;
};

class SearchTable : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchTable, ListsTheRecordsThatContainTheTerm) {
  const SearchCase& c = GetParam();
  MainWindowFixture f("CaseSensitive=" + std::to_string(c.caseSensitive) +
                          "\r\nRecentOnTop=" + std::to_string(c.recentOnTop) + "\r\n",
                      HistoryBytes(Fruit));
  RunSearchDialog({SearchFor(c.term), [&](HWND dialog) {
                     EXPECT_EQ(Listed(), c.listed);
                     // The term is kept even when nothing matches, as in the cases with an empty
                     // list.
                     EXPECT_EQ(std::wstring(Settings.SearchTerm), c.term);
                     // The status bar still counts every record.
                     EXPECT_EQ(f.Status(), L"Items:  5   03-07-2024  14:05:09");
                     EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_SearchText));
                   }});
  // Closing the dialog leaves the narrowed list.
  EXPECT_EQ(Listed(), c.listed);
}

// The search covers the time stamps as well as the contents: no fruit contains "2024" or a hyphen,
// yet both find all five records. In the rows ending in 1 the same matches come in reverse, so
// "apple" gives 4, 2, 1.
INSTANTIATE_TEST_SUITE_P(
    Search, SearchTable,
    ::testing::Values(SearchCase{"IgnoringCase", 0, L"apple", {1, 2, 4}},
                      SearchCase{"CapitalsIgnoringCase", 0, L"APPLE", {1, 2, 4}},
                      SearchCase{"WithCase", 1, L"apple", {2}},
                      SearchCase{"CapitalsWithCase", 1, L"APPLE", {4}},
                      SearchCase{"YearOfTheStamps", 1, L"2024", {1, 2, 3, 4, 5}},
                      SearchCase{"Hyphen", 0, L"-", {1, 2, 3, 4, 5}},
                      // Blanks are searched like any text: the stamps hold two in a row.
                      SearchCase{"TwoBlanks", 0, L"  ", {1, 2, 3, 4, 5}},
                      SearchCase{"ThreeBlanks", 0, L"   ", {}},
                      SearchCase{"Nowhere", 0, L"zzz", {}},
                      SearchCase{"NewestFirst", 0, L"apple", {4, 2, 1}, 1},
                      SearchCase{"NewestFirstWithCase", 1, L"APPLE", {4}, 1},
                      SearchCase{"NewestFirstEveryRecord", 1, L"2024", {5, 4, 3, 2, 1}, 1},
                      SearchCase{"NewestFirstNowhere", 0, L"zzz", {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// In a UTF-8 history every script is found, with case or without it as the platform folds
// letters; an ASCII term without case also finds a letter past ASCII that folds to its own.
TEST(Search, TermsOfEveryScriptInAUtf8History) {
  std::vector<std::string> records;
  for (const ScriptText& t : ScriptTexts()) records.push_back(Utf8(t.text));
  records.push_back(Utf8(L"\u041f\u0420\u0418\u0412\u0415\u0422 \u212Aelvin"));  // 6
  MainWindowFixture f("CodePage=65001\r\n", HistoryBytes(records));
  // Windows folds the Kelvin sign to "k"; Wine 8 folds no letter past ASCII to an ASCII one.
  wchar_t kelvin = L'\u212A';
  CharLowerBuffW(&kelvin, 1);
  const std::vector<int> kelvinListed = kelvin == L'k' ? std::vector<int>{6} : std::vector<int>{};
  const struct {
    std::wstring term;
    int caseSensitive;
    std::vector<int> listed;
  } cases[] = {
      {L"\u043f\u0440\u0438\u0432\u0435\u0442", 0, {1, 6}},
      {L"\u041f\u0440\u0438\u0432\u0435\u0442", 1, {1}},
      {L"\u043f\u0440\u0438\u0432\u0435\u0442", 1, {}},
      {L"\u041f\u0420\u0418\u0412\u0415\u0422", 1, {6}},
      {L"\u03c9mega", 0, {5}},
      {L"\u03c9mega", 1, {}},
      {L"\u4e2d", 0, {3, 5}},
      {L"\u4e2d", 1, {3, 5}},
      {L"\U0001F600", 0, {4, 5}},
      {L"\U0001F680", 1, {4}},
      {L"CAF\u00c9", 0, {5}},
      {L"\u0436 OK", 0, {5}},
      {L"\u0436 ok", 1, {}},
      {L"mega", 1, {5}},
      {L"KELVIN", 0, kelvinListed},
      {L"ELVIN", 0, {6}},
      {L"ok", 0, {5}},
      {L"2024", 1, {1, 2, 3, 4, 5, 6}},
  };
  std::vector<Step> steps;
  for (const auto& c : cases) {
    steps.push_back([&c](HWND dialog) {
      Settings.CaseSensitive = c.caseSensitive;
      SearchFor(c.term)(dialog);
    });
    steps.push_back([&c](HWND) {
      SCOPED_TRACE(Utf8(c.term) + (c.caseSensitive ? " with case" : ""));
      EXPECT_EQ(Listed(), c.listed);
    });
  }
  EXPECT_EQ(RunSearchDialog(steps), steps.size());
}

// The records in which the search's folding finds the term: each record decoded and, without
// case, lowered whole, as the search did record by record before it scanned the forms' bytes.
std::vector<std::uint32_t> DecodedMatches(const std::wstring& typed, bool exact) {
  std::wstring term = ThroughAnsi(typed);
  if (!exact && !term.empty()) CharLowerBuffW(term.data(), static_cast<DWORD>(term.size()));
  std::vector<std::uint32_t> out;
  for (int i = 1; i <= RecordCount(); ++i) {
    std::wstring text = WideFromAnsi(History.Element(static_cast<std::size_t>(i)));
    if (!exact && !text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    if (text.find(term) != std::wstring::npos) out.push_back(static_cast<std::uint32_t>(i));
  }
  return out;
}

// Letters whose forms differ in their bytes: two bytes in either case (Cyrillic, Greek), three
// forms of one letter (the DZ digraph), signs that fold to a letter in bytes of another length
// (Kelvin, Angstrom, Ohm), a capital whose lower case is of another length (dotted I), letters of
// four bytes (Deseret, an emoji), and ASCII.
const std::vector<std::wstring> Letters = {
    L"\u043a", L"\u041a", L"\u0432", L"\u0412",     L"\u043e",     L"\u041e",     L"\u0430",
    L"\u0410", L"\u0451", L"\u0401", L"\u03c3",     L"\u03a3",     L"\u03c2",     L"\u03c9",
    L"\u03a9", L"\u2126", L"\u01c4", L"\u01c5",     L"\u01c6",     L"k",          L"K",
    L"\u212a", L"\u00e5", L"\u00c5", L"\u212b",     L"i",          L"I",          L"\u0130",
    L"\u0131", L"\u00df", L"\u1e9e", L"\U00010400", L"\U00010428", L"\U0001F600", L"\u4e2d",
    L" ",      L"a"};
// Bytes that are no UTF-8 or break a character: a lone lead byte, a lone continuation byte, a
// character cut short, an overlong form, surrogates in three bytes each, a value past U+10FFFF.
const std::vector<std::string> Broken = {
    "\xD0", "\xBA", "\xE2\x84", "\xC0\x80", "\xED\xA0\x80", "\xED\xB0\x80", "\xF4\x90\x80\x80",
    "\xFF", "\xCE"};

// A UTF-8 history of every kind of letter and broken byte, mixed at random, searched for terms of
// those letters with and without case: the scan of the forms' bytes lists exactly the records
// the decoded and folded texts hold the term in.
TEST(Search, ScanOfFormsFindsWhatTheDecodedRecordsHold) {
  std::mt19937 random(30);
  const auto pick = [&](std::size_t n) {
    return static_cast<std::size_t>(std::uniform_int_distribution<std::size_t>(0, n - 1)(random));
  };
  std::vector<std::string> records = {
      Utf8(L"\u041a\u0412\u041e\u041a\u041a\u0410"),
      "\xD0" + Utf8(L"\u043a\u0432\u043e\u043a\u043a\u0430"),
      Utf8(L"\u043a\u0432\u043e") + "\xBA" + Utf8(L"\u043a\u043a\u0430"),
      Utf8(L"\u212a\u00c5\u2126 \u01c5")};
  for (int r = 0; r < 400; ++r) {
    std::string text;
    for (std::size_t n = pick(14); n > 0; --n)
      text += pick(6) == 0 ? Broken[pick(Broken.size())] : Utf8(Letters[pick(Letters.size())]);
    records.push_back(text);
  }
  // Bytes that are no UTF-8 in the file would have it converted at the start: they are put in
  // memory once the window runs, and the history it loaded is put back before it closes.
  const std::string loaded = HistoryBytes({"x"});
  MainWindowFixture f("CodePage=65001\r\n", loaded);
  ASSERT_TRUE(TextIsUtf8());
  History = HistoryBuffer::FromFile(HistoryBytes(records));
  std::vector<std::wstring> terms = {L"\u043a\u0432\u043e\u043a\u043a\u0430",
                                     L"\u041a\u0412\u041e\u041a\u041a\u0410",
                                     L"\u01c6",
                                     L"k\u00e5\u03c9",
                                     L"\u00c5\u03a9 \u01c4",
                                     L"\U00010400"};
  for (int t = 0; t < 300; ++t) {
    std::wstring term;
    for (std::size_t n = 1 + pick(3); n > 0; --n) term += Letters[pick(Letters.size())];
    terms.push_back(term);
  }
  for (const std::wstring& term : terms) {
    for (bool exact : {false, true}) {
      SCOPED_TRACE(Utf8(term) + (exact ? " with case" : " without case"));
      EXPECT_EQ(RecordsHolding(term, exact), DecodedMatches(term, exact));
    }
  }
  // The planted ones, each form of the letters in its turn.
  EXPECT_EQ(RecordsHolding(L"\u041a\u0432\u043e\u041a\u043a\u0410", false),
            (std::vector<std::uint32_t>{1, 2}));
  History = HistoryBuffer::FromFile(loaded);
}

// In the system's code page every letter is one byte: a term of letters past ASCII is found by
// the same scan, with case or without it, as the byte-by-byte folding finds it.
TEST(Search, LettersPastAsciiInTheSystemCodePage) {
  const std::vector<std::string> records = {
      AnsiFromWide(L"kv\u00f8kk\u00e5 first"), AnsiFromWide(L"KV\u00d8KK\u00c5 second"),
      AnsiFromWide(L"Kv\u00f8kk\u00e5 third"), AnsiFromWide(L"kvokka fourth"),
      AnsiFromWide(L"stra\u00dfe \u00fcber")};
  MainWindowFixture f("", HistoryBytes(records));
  ASSERT_FALSE(TextIsUtf8());
  const struct {
    std::wstring term;
    bool exact;
    std::vector<std::uint32_t> listed;
  } cases[] = {
      {L"KV\u00d8KK\u00c5", false, {1, 2, 3}},
      {L"kv\u00f8kk\u00e5", false, {1, 2, 3}},
      {L"kv\u00f8kk\u00e5", true, {1}},
      {L"KV\u00d8KK\u00c5", true, {2}},
      {L"\u00dcBER", false, {5}},
      {L"\u00f8", false, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(AnsiFromWide(c.term) + (c.exact ? " with case" : ""));
    EXPECT_EQ(RecordsHolding(c.term, c.exact), c.listed);
  }
}

TEST(Search, EmptyTermLeavesTheListAsItWas) {
  MainWindowFixture f("SearchTerm=old\r\n", HistoryBytes(Fruit));
  RunSearchDialog({SearchFor(L"banana"), SearchFor(L""), [](HWND dialog) {
                     // The search for "banana" left record 3 alone. The empty term then replaces
                     // the remembered one but does not touch the list.
                     EXPECT_EQ(Listed(), std::vector<int>{3});  // not restored
                     EXPECT_EQ(std::wstring(Settings.SearchTerm), L"");
                     EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_SearchText));
                   }});
}

// A search from a list scrolled to its newest row, selected, lists the matches from the top
// with nothing selected, whether they fill more than a page or not.
TEST(Search, NarrowingAScrolledListShowsTheMatchesFromTheTop) {
  // Of the 300 records, 60 contain "fifth" and two contain "rare". Number 290 carries both words,
  // being a multiple of 5.
  std::vector<std::string> records;
  for (int i = 1; i <= 300; ++i)
    records.push_back("record " + std::to_string(i) + (i % 5 == 0 ? " fifth" : "") +
                      (i == 7 || i == 290 ? " rare" : ""));
  struct Case {
    const wchar_t* term;
    std::vector<int> matches;
  };
  std::vector<int> fifths;
  for (int i = 5; i <= 300; i += 5) fifths.push_back(i);
  const Case cases[] = {{L"fifth", fifths}, {L"rare", {7, 290}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.matches.size());
    MainWindowFixture f("", HistoryBytes(records));
    SelectRow(RowCount());
    UpdateWindow(ListView);
    // A precondition: if all rows fitted on one page, the top index would be 0 anyway and the
    // check after the search would prove nothing.
    ASSERT_GT(SendMessageW(ListView, LVM_GETTOPINDEX, 0, 0), 0) << "the list is scrolled";
    RunSearchDialog({SearchFor(c.term), [&](HWND) {
                       EXPECT_EQ(Listed(), c.matches);
                       EXPECT_EQ(SendMessageW(ListView, LVM_GETITEMCOUNT, 0, 0),
                                 static_cast<LRESULT>(c.matches.size()));
                       // The control counts its rows from 0, so 0 here is the first row, while
                       // SelectedRow() counts from 1 and gives 0 for no selection.
                       EXPECT_EQ(SendMessageW(ListView, LVM_GETTOPINDEX, 0, 0), 0);
                       EXPECT_EQ(SelectedRow(), 0);
                       EXPECT_EQ(SendMessageW(ListView, LVM_GETSELECTEDCOUNT, 0, 0), 0);
                     }});
  }
}

TEST(Search, LongTermNarrowsByTheWholeTextAndKeeps259Characters) {
  const std::string text(300, 'x');
  // The second record holds exactly the 259 characters that are kept. Searching with the shortened
  // term would find records 1 and 2; only the full 300 characters single out record 1.
  MainWindowFixture f("", HistoryBytes({text, text.substr(0, 259), "other"}));
  RunSearchDialog({SearchFor(std::wstring(300, L'x')), [](HWND) {
                     EXPECT_EQ(Listed(), std::vector<int>{1});
                     EXPECT_EQ(std::wstring(Settings.SearchTerm), std::wstring(259, L'x'));
                   }});
  // The settings have to be written out before the file is read. The line end in the expected text
  // pins the length, so a longer term in the file would not match.
  f.Close();
  EXPECT_NE(ReadBytes(f.IniFile()).find("SearchTerm=" + text.substr(0, 259) + "\r\n"),
            std::string::npos);
}

TEST(Search, AnyRebuildShowsAllRecordsAgainWhileTheDialogStaysOpen) {
  MainWindowFixture f("", HistoryBytes(Fruit));
  RunSearchDialog({SearchFor(L"cherry"),
                   [](HWND) {
                     EXPECT_EQ(Listed(), std::vector<int>{5});
                     // A command of the main window, through the dialog's loop.
                     PostMessageW(MainDialog, WM_COMMAND, ID_ShowContext, 0);
                   },
                   [](HWND dialog) {
                     EXPECT_EQ(Listed(), (std::vector<int>{1, 2, 3, 4, 5}));
                     EXPECT_TRUE(IsWindowVisible(dialog));
                     // The box keeps its text although the list is no longer narrowed by it.
                     EXPECT_EQ(BoxText(dialog), L"cherry");
                   }});
}

TEST(Search, CaseBoxSwitchesTheOptionWithoutRebuilding) {
  MainWindowFixture f("CaseSensitive=0\r\n", HistoryBytes(Fruit));
  RunSearchDialog({SearchFor(L"apple"),
                   [](HWND dialog) {
                     // BM_CLICK goes through the check box's own click handling and notifies the
                     // dialog before it returns, so the setting can be checked on the next line.
                     SendDlgItemMessageW(dialog, IDC_CaseSensitive, BM_CLICK, 0, 0);
                     EXPECT_EQ(Settings.CaseSensitive, 1);
                     EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_CaseSensitive, BM_GETCHECK, 0, 0),
                               BST_CHECKED);
                     EXPECT_EQ(Listed(), (std::vector<int>{1, 2, 4}));  // unchanged
                   },
                   SearchFor(L"apple"),
                   [](HWND dialog) {
                     EXPECT_EQ(Listed(), std::vector<int>{2});  // the next search uses it
                     SendDlgItemMessageW(dialog, IDC_CaseSensitive, BM_CLICK, 0, 0);
                     EXPECT_EQ(Settings.CaseSensitive, 0);
                     EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_CaseSensitive, BM_GETCHECK, 0, 0),
                               BST_UNCHECKED);
                   }});
}

TEST(Search, EnterSearchesAndEscapeCloses) {
  MainWindowFixture f("", HistoryBytes(Fruit));
  const std::size_t ran = RunSearchDialog({[](HWND dialog) {
                                             HWND box = GetDlgItem(dialog, IDC_SearchText);
                                             SetWindowTextW(box, L"banana");
                                             // Only posted here; the dialog acts on it after this
                                             // step returns, so the result is checked in the next
                                             // one.
                                             PostKey(box, VK_RETURN);
                                           },
                                           [](HWND dialog) {
                                             EXPECT_EQ(Listed(), std::vector<int>{3});
                                             PostKey(GetDlgItem(dialog, IDC_SearchText), VK_ESCAPE);
                                           },
                                           [](HWND) { ADD_FAILURE() << "Escape did not close"; }});
  // The last step is a tripwire that runs only if Escape failed, so two of the three steps must
  // have run.
  EXPECT_EQ(ran, 2u);
  EXPECT_FALSE(IsWindow(SearchDialog));
  EXPECT_EQ(Listed(), std::vector<int>{3});
}

TEST(Search, CloseBoxCloses) {
  MainWindowFixture f("", HistoryBytes(Fruit));
  const std::size_t ran =
      RunSearchDialog({[](HWND dialog) { PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); },
                       [](HWND) { ADD_FAILURE() << "the close box did not close"; }});
  EXPECT_EQ(ran, 1u);
  EXPECT_FALSE(SearchOpen);
}

TEST(Search, TabGoesFromTheBoxToSearchToTheCheckBox) {
  MainWindowFixture f("", HistoryBytes(Fruit));
  RunSearchDialog({[](HWND dialog) {
                     HWND box = GetDlgItem(dialog, IDC_SearchText);
                     // FALSE asks for the next control forwards. Each step then posts one Tab and
                     // the following step checks where the focus went, until it has come round to
                     // the box again.
                     EXPECT_EQ(GetNextDlgTabItem(dialog, box, FALSE),
                               GetDlgItem(dialog, IDC_SearchButton));
                     PostKey(box, VK_TAB);
                   },
                   [](HWND dialog) {
                     EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_SearchButton));
                     PostKey(GetFocus(), VK_TAB);
                   },
                   [](HWND dialog) {
                     EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_CaseSensitive));
                     PostKey(GetFocus(), VK_TAB);
                   },
                   [](HWND dialog) { EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_SearchText)); }});
}

TEST(Search, MainWindowKeysWorkWhileOpenAndBringTheDialogForward) {
  MainWindowFixture f("", HistoryBytes(Fruit));
  // Without the key table, F3 below would do nothing and the test would fail for a misleading
  // reason.
  ASSERT_NE(Accelerators, nullptr);
  const std::size_t ran = RunSearchDialog({
      SearchFor(L"cherry"),
      [](HWND) {
        // Activating the window and checking it are separate steps, so that messages caused by the
        // change are handled in between.
        SetForegroundWindow(MainDialog);
        SetFocus(ListView);
      },
      [](HWND) {
        ASSERT_EQ(GetActiveWindow(), MainDialog);
        // A command of the main window, through the dialog's loop: its rebuild lists all again.
        PostMessageW(MainDialog, WM_COMMAND, ID_ShowContext, 0);
      },
      [](HWND) {
        EXPECT_EQ(Listed(), (std::vector<int>{1, 2, 3, 4, 5}));
        // Shows that the posted command ran, so the full list comes from its rebuild.
        EXPECT_EQ(Settings.ShowContext, 1);
        PostKey(ListView, VK_F3);  // the main window's key: no second dialog, the open one
      },
      [](HWND dialog) {
        EXPECT_EQ(OpenSearchDialogs(), 1);
        EXPECT_EQ(SearchDialog, dialog);
        EXPECT_EQ(GetActiveWindow(), dialog);
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_SearchText));
        // The dialog has no keys of its own: F3 there does nothing.
        PostKey(GetFocus(), VK_F3);
      },
      [](HWND dialog) {
        // Still one dialog, and still active, after F3 was pressed inside it.
        EXPECT_EQ(OpenSearchDialogs(), 1);
        EXPECT_EQ(GetActiveWindow(), dialog);
      },
  });
  EXPECT_EQ(ran, 6u);
  EXPECT_EQ(OpenSearchDialogs(), 0);
}

TEST(Search, ExitWhileOpenClosesBothAndSavesTheSearchSettings) {
  MainWindowFixture f("CaseSensitive=0\r\n", HistoryBytes(Fruit));
  const std::size_t ran =
      RunSearchDialog({SearchFor(L"pie"),
                       [](HWND dialog) {
                         SendDlgItemMessageW(dialog, IDC_CaseSensitive, BM_CLICK, 0, 0);
                         // Posted so that this step can return before both windows are torn down.
                         // The dialog's loop has to end by itself afterwards, or the watchdog
                         // reports a failure.
                         PostMessageW(MainDialog, WM_COMMAND, ID_Exit, 0);
                       },
                       [](HWND) { ADD_FAILURE() << "the dialog outlived the main window"; }});
  EXPECT_EQ(ran, 2u);
  EXPECT_FALSE(IsWindow(MainDialog));
  EXPECT_FALSE(IsWindow(SearchDialog));
  const std::string ini = ReadBytes(f.IniFile());
  EXPECT_NE(ini.find("SearchTerm=pie\r\n"), std::string::npos) << ini;
  // The number is written with a blank after the equals sign, the text above without one.
  EXPECT_NE(ini.find("CaseSensitive= 1\r\n"), std::string::npos) << ini;
}

TEST(Search, ReopeningShowsTheLastSearchedTerm) {
  MainWindowFixture f("SearchTerm=first\r\n", HistoryBytes(Fruit));
  // No fruit contains "second", so this search empties the list. The second dialog opens over the
  // same main window and shows that opening does not rebuild it.
  RunSearchDialog({SearchFor(L"second")});
  RunSearchDialog({[](HWND dialog) {
    EXPECT_EQ(BoxText(dialog), L"second");
    EXPECT_EQ(Listed(), std::vector<int>{});  // the narrowed list stayed until now
  }});
}
