// The program from the keyboard alone: the menus from Shift+F10, the Menu key and F2, and the
// toolbar reached with Tab and worked with the arrows, Space and Enter, on the real main window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/main_handles.h"
#include "commands/command_ids.h"
#include "commands/menus.h"
#include "commands/toolbar.h"
#include "mainwindow/main_window.h"
#include "history/history_store.h"
#include "popup_watch.h"
#include "record_helpers.h"
#include "settings/settings_file.h"
#include "test_support.h"
#include "view/history_list.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

// Handles this thread's waiting messages as the program's message loop does.
void PumpAsTheLoop() {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!PreTranslate(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

// Offers one key message to the window with the keyboard focus through the program's loop; a
// repeated down message is the one a held key sends.
void Deliver(UINT message, UINT key, bool up, bool repeat = false) {
  const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
  const LPARAM flags = up ? static_cast<LPARAM>(0xC0000001) : repeat ? 0x40000001 : 1;
  MSG msg{GetFocus(), message, key, flags | static_cast<LPARAM>(scan << 16), GetTickCount(), {}};
  if (!PreTranslate(msg)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  PumpAsTheLoop();
}

// A press and release of a key, with Shift and Ctrl held when asked, as the keyboard delivers
// them: F10 comes as a system key. With repeats, the key is held down that many more times first.
void PressKey(UINT key, bool shift = false, bool ctrl = false, int repeats = 0) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_SHIFT] = keys[VK_LSHIFT] = shift ? 0x80 : 0;
  keys[VK_CONTROL] = keys[VK_LCONTROL] = ctrl ? 0x80 : 0;
  SetKeyboardState(keys);
  const bool system = key == VK_F10;
  Deliver(system ? WM_SYSKEYDOWN : WM_KEYDOWN, key, false);
  for (int i = 0; i < repeats; ++i) Deliver(system ? WM_SYSKEYDOWN : WM_KEYDOWN, key, false, true);
  Deliver(system ? WM_SYSKEYUP : WM_KEYUP, key, true);
  keys[VK_SHIFT] = keys[VK_LSHIFT] = 0;
  keys[VK_CONTROL] = keys[VK_LCONTROL] = 0;
  SetKeyboardState(keys);
}

int HotButton() {
  const int hot = static_cast<int>(SendMessageW(Toolbar, TB_GETHOTITEM, 0, 0));
  TBBUTTON b{};
  if (hot < 0 || !SendMessageW(Toolbar, TB_GETBUTTON, hot, reinterpret_cast<LPARAM>(&b))) return 0;
  return b.idCommand;
}

// The lower-left corner of the "Settings" button on the screen, where its arrow opens the menu.
POINT BelowSettingsButton() {
  RECT r{};
  SendMessageW(Toolbar, TB_GETRECT, ID_ToolSettings, reinterpret_cast<LPARAM>(&r));
  POINT corner{r.left, r.bottom};
  ClientToScreen(Toolbar, &corner);
  return corner;
}

// The lower-left corner of a row's label on the screen.
POINT BelowRowLabel(int row) {
  RECT label{};
  label.left = LVIR_LABEL;
  SendMessageW(ListView, LVM_GETITEMRECT, row - 1, reinterpret_cast<LPARAM>(&label));
  POINT corner{label.left, label.bottom};
  ClientToScreen(ListView, &corner);
  return corner;
}

bool RowVisible(int row) {
  RECT label{}, client{};
  label.left = LVIR_LABEL;
  SendMessageW(ListView, LVM_GETITEMRECT, row - 1, reinterpret_cast<LPARAM>(&label));
  GetClientRect(ListView, &client);
  return label.top >= client.top && label.bottom <= client.bottom;
}

std::string Records(int count) {
  std::vector<std::string> contents;
  for (int i = 1; i <= count; ++i) contents.push_back("record " + std::to_string(i));
  return HistoryBytes(contents);
}

// Away from the screen's edges, where the platform would move a menu to keep it on the screen.
const char* const Placed = "Left=120\r\nTop=120\r\nAutoCapture=0\r\n";

// Within a few pixels: the platform may place a menu's frame a pixel or two off the point.
constexpr int Near = 4;

}  // namespace

TEST(Keyboard, MenuKeysOpenTheRecordMenuBelowTheSelectedRow) {
  struct Case {
    UINT key;
    bool shift;
    int records;
    int selected;  // scrolled out of sight first when beyond the rows that fit
  };
  const Case cases[] = {
      {VK_F10, true, 5, 3},
      {VK_APPS, false, 5, 3},
      {VK_F10, true, 40, 35},
      {VK_APPS, false, 40, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " on row " + std::to_string(c.selected));
    MainWindowFixture f(Placed, Records(c.records));
    SetFocus(ListView);
    SendMessageW(ListView, LVM_ENSUREVISIBLE, c.records - 1, FALSE);
    MarkRowSelected(c.selected);
    ASSERT_EQ(SelectedRow(), c.selected);
    PopupWatch watch;
    PressKey(c.key, c.shift);
    ASSERT_TRUE(watch.Seen());
    EXPECT_EQ(watch.Menu(), RecordMenu);
    EXPECT_TRUE(RowVisible(c.selected));
    const POINT corner = BelowRowLabel(c.selected);
    EXPECT_LE(std::abs(watch.Rect().left - corner.x), Near) << watch.Rect().left << " " << corner.x;
    EXPECT_LE(std::abs(watch.Rect().top - corner.y), Near) << watch.Rect().top << " " << corner.y;
    // Closed without a choice: nothing changed.
    EXPECT_EQ(SelectedRow(), c.selected);
    EXPECT_EQ(static_cast<int>(f.Rows().size()), c.records);
  }
}

TEST(Keyboard, MenuKeysWithoutASelectedRowShowNoMenu) {
  for (const UINT key : {VK_F10, VK_APPS}) {
    SCOPED_TRACE(key);
    MainWindowFixture f(Placed, Records(3));
    SetFocus(ListView);
    ClearRowSelection(SelectedRow());
    ASSERT_EQ(SelectedRow(), 0);
    PopupWatch watch;
    PressKey(key, key == VK_F10);
    EXPECT_FALSE(watch.Seen());
  }
}

TEST(Keyboard, F2AndTheMenuKeysOnTheToolbarOpenTheSettingsMenuBelowItsButton) {
  struct Case {
    UINT key;
    bool shift;
    bool fromToolbar;
  };
  const Case cases[] = {
      {VK_F2, false, false},
      {VK_F2, false, true},
      {VK_F10, true, true},
      {VK_APPS, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + (c.fromToolbar ? " on the toolbar" : " on the list"));
    MainWindowFixture f(
        "Left=10\r\nTop=10\r\nAutoCapture=0\r\nRecentOnTop=0\r\nContextSize=5\r\nMaxItems=10\r\n"
        "WrapLineLength=80\r\n",
        Records(3));
    SetFocus(c.fromToolbar ? Toolbar : ListView);
    PopupWatch watch;
    PressKey(c.key, c.shift);
    ASSERT_TRUE(watch.Seen());
    EXPECT_EQ(watch.Menu(), SettingsMenu);
    const POINT corner = BelowSettingsButton();
    EXPECT_LE(std::abs(watch.Rect().left - corner.x), Near);
    EXPECT_LE(std::abs(watch.Rect().top - corner.y), Near);
    ASSERT_EQ(watch.Items().size(), 26u);
    EXPECT_EQ(watch.Items()[19].text, L"Set Context Size ( 5)");
    EXPECT_EQ(watch.Items()[20].text, L"Set Reduce History Item Count ( 10)");
    // Opening the menu is all: the order is as it was.
    EXPECT_EQ(Settings.RecentOnTop, 0);
    EXPECT_EQ(CellText(1, 1), L" 1");
  }
}

TEST(Keyboard, TabReachesTheToolbarWhoseButtonsTheKeysWork) {
  MainWindowFixture f(Placed, Records(3));
  SetFocus(ListView);
  PressKey(VK_TAB);
  ASSERT_EQ(GetFocus(), Toolbar);
  // The first button is hot; the arrows pass the separators and go round the ends.
  EXPECT_EQ(HotButton(), ID_ToolTray);
  PressKey(VK_RIGHT);
  EXPECT_EQ(HotButton(), ID_ToolOpen);
  PressKey(VK_LEFT);
  PressKey(VK_LEFT);
  EXPECT_EQ(HotButton(), ID_ToolHelp);
  PressKey(VK_HOME);
  EXPECT_EQ(HotButton(), ID_ToolTray);
  for (int i = 0; i < 6; ++i) PressKey(VK_DOWN);
  ASSERT_EQ(HotButton(), ID_ToolAutoCapture);

  // Space and Enter press it: the check button flips its option, and the focus stays.
  ASSERT_EQ(Settings.AutoCapture, 0);
  PressKey(VK_SPACE);
  EXPECT_EQ(Settings.AutoCapture, 1);
  EXPECT_EQ(SendMessageW(Toolbar, TB_GETSTATE, ID_ToolAutoCapture, 0),
            TBSTATE_ENABLED | TBSTATE_CHECKED);
  EXPECT_EQ(GetFocus(), Toolbar);
  EXPECT_EQ(HotButton(), ID_ToolAutoCapture);
  PressKey(VK_RETURN);
  EXPECT_EQ(Settings.AutoCapture, 0);
  EXPECT_EQ(SendMessageW(Toolbar, TB_GETSTATE, ID_ToolAutoCapture, 0), TBSTATE_ENABLED);
  PressKey(VK_RIGHT);
  ASSERT_EQ(HotButton(), ID_ToolContext);
  PressKey(VK_SPACE);
  EXPECT_EQ(Settings.ShowContext, 1);

  // Shift+Tab leaves for the list, which no longer shows a hot button; Tab comes back to the
  // button left, and Escape leaves too.
  PressKey(VK_TAB, true);
  EXPECT_EQ(GetFocus(), ListView);
  EXPECT_EQ(HotButton(), 0);
  PressKey(VK_TAB);
  ASSERT_EQ(GetFocus(), Toolbar);
  EXPECT_EQ(HotButton(), ID_ToolContext);
  PressKey(VK_ESCAPE);
  EXPECT_EQ(GetFocus(), ListView);
  // Escape was not the dialog's Cancel: the window is still there.
  EXPECT_TRUE(IsWindow(MainDialog));
}

TEST(Keyboard, F2InTheCompactWindowOpensTheSettingsMenuBelowTheToolbarsLeftEnd) {
  MainWindowFixture f("Left=10\r\nTop=10\r\nAutoCapture=0\r\n", Records(3));
  f.Command(ID_CompactWindow);
  RECT bar{};
  GetClientRect(Toolbar, &bar);
  RECT button{};
  SendMessageW(Toolbar, TB_GETRECT, ID_ToolSettings, reinterpret_cast<LPARAM>(&button));
  ASSERT_GE(button.left, bar.right) << "the button is out of sight";
  POINT corner{bar.left, button.bottom};
  ClientToScreen(Toolbar, &corner);
  SetFocus(ListView);
  PopupWatch watch;
  PressKey(VK_F2);
  ASSERT_TRUE(watch.Seen());
  EXPECT_EQ(watch.Menu(), SettingsMenu);
  EXPECT_LE(std::abs(watch.Rect().left - corner.x), Near);
  EXPECT_LE(std::abs(watch.Rect().top - corner.y), Near);
}

// The release of F10 is taken only after a Shift+F10 that the program took; a menu's own loop
// takes that release when a menu opened, and a plain F10 after it is the window's again.
TEST(Keyboard, OnlyTheReleaseOfATakenShiftF10IsTaken) {
  MainWindowFixture f(Placed, Records(3));
  SetFocus(ListView);
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  const auto offer = [&](UINT message, bool shift) {
    keys[VK_SHIFT] = keys[VK_LSHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    const bool up = message == WM_SYSKEYUP;
    MSG msg{ListView,       message, VK_F10, up ? static_cast<LPARAM>(0xC0000001) : 1,
            GetTickCount(), {}};
    const bool taken = TakeContextMenuKey(msg);
    keys[VK_SHIFT] = keys[VK_LSHIFT] = 0;
    SetKeyboardState(keys);
    return taken;
  };
  {
    PopupWatch watch;
    EXPECT_TRUE(offer(WM_SYSKEYDOWN, true));
    EXPECT_TRUE(watch.Seen());
  }
  // Its release went to the menu; the next F10 is plain, down and up.
  EXPECT_FALSE(offer(WM_SYSKEYDOWN, false));
  EXPECT_FALSE(offer(WM_SYSKEYUP, false));
  {
    PopupWatch watch;
    EXPECT_TRUE(offer(WM_SYSKEYDOWN, true));
    EXPECT_TRUE(watch.Seen());
  }
  EXPECT_TRUE(offer(WM_SYSKEYUP, false));
}

// Delete on a row of the list runs the Delete command as its menu entry does: with "Are you
// sure?" while Ask is on, at once without it, and once for a held key.
TEST(Keyboard, DeleteInTheListRunsTheDeleteCommand) {
  const std::vector<std::string> five = {"one", "two", "three", "four", "five"};
  {
    SCOPED_TRACE("Ask on");
    MainWindowFixture f("Ask=1\r\nAutoCapture=0\r\n", HistoryBytes(five));
    SetFocus(ListView);
    SelectRow(2);
    {
      BoxAnswerer cancel(IDCANCEL);
      PressKey(VK_DELETE);
      ASSERT_TRUE(cancel.WaitForBox());
      EXPECT_EQ(cancel.LastCaption(), L"Delete History Item");
      EXPECT_EQ(cancel.LastText(), L"Are you sure?");
      EXPECT_EQ(RecordCount(), 5);
    }
    BoxAnswerer ok(IDOK);
    PressKey(VK_DELETE);
    ASSERT_TRUE(ok.WaitForBox());
    EXPECT_EQ(ok.Count(), 1);
    EXPECT_EQ(ReadBytes(f.HistoryFile()), HistoryBytes(Without(five, {2})));
  }
  {
    SCOPED_TRACE("Ask off, the key held");
    MainWindowFixture f("Ask=0\r\nAutoCapture=0\r\n", HistoryBytes(five));
    SetFocus(ListView);
    SelectRow(4);
    PressKey(VK_DELETE, false, false, 5);
    EXPECT_EQ(ReadBytes(f.HistoryFile()), HistoryBytes(Without(five, {4})));
    EXPECT_EQ(SelectedRow(), 4) << "on the record that now bears the number";
  }
  {
    SCOPED_TRACE("with Shift or Ctrl, or on the toolbar");
    MainWindowFixture f("Ask=0\r\nAutoCapture=0\r\n", HistoryBytes(five));
    SelectRow(1);
    SetFocus(ListView);
    PressKey(VK_DELETE, true);
    PressKey(VK_DELETE, false, true);
    SetFocus(Toolbar);
    PressKey(VK_DELETE);
    EXPECT_EQ(RecordCount(), 5);
  }
}

TEST(Keyboard, CtrlCAndCtrlInsertInTheListCopyTheSelectedRecord) {
  const struct {
    const char* name;
    UINT key;
    bool shift, ctrl;
    bool copies;
  } cases[] = {
      {"Ctrl+C", 'C', false, true, true},
      {"Ctrl+Insert", VK_INSERT, false, true, true},
      {"Ctrl+Shift+C", 'C', true, true, false},
      {"Shift+Insert", VK_INSERT, true, false, false},
      {"C alone", 'C', false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindowFixture f(Placed, HistoryBytes({"first", "second", "third"}));
    SetClipboardTextAsOther(L"before");
    SetFocus(ListView);
    SelectRow(2);
    PressKey(c.key, c.shift, c.ctrl);
    Settle();
    EXPECT_EQ(ClipboardText(), c.copies ? L"second" : L"before");
    EXPECT_EQ(RecordCount(), 3);
    EXPECT_EQ(SelectedRow(), 2);
  }
}
