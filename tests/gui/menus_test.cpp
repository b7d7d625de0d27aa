// The record and settings menus, their check marks and value texts, where they are shown, and
// the accelerator table, on the real main window.
#include "commands/menus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "commands/command_ids.h"
#include "commands/toolbar.h"
#include "mainwindow/main_window.h"
#include "popup_watch.h"
#include "settings/settings_file.h"
#include "test_support.h"
#include "view/history_list.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

// State 0 means enabled and unchecked, so an expected item matches only a real one that carries no
// mark.
MenuItem Item(const wchar_t* text, UINT id) {
  return {text, id, MFT_STRING, 0};
}
// A separator is expected with empty text and id 0, so in the comparisons only its place in the
// order tells one from another.
MenuItem Separator() {
  return {L"", 0, MFT_SEPARATOR, 0};
}

// The ids are plain numbers, not the ID_ names, so this list does not follow along when a constant
// changes. The closing separator belongs to the expected menu.
const std::vector<MenuItem> ExpectedRecordMenu = {
    Item(L"Copy History Item to Clipboard", 535),
    Item(L"Save History Item As ...", 539),
    Separator(),
    Item(L"Delete History Item", 538),
    Separator(),
    Item(L"Wrap History Item Now", 540),
    Item(L"Make Most Recent", 541),
    Separator(),
    Item(L"View History Item in MsgBox", 534),
    Item(L"View History Item in Default Text Client", 533),
    Separator(),
    Item(L"Open Path", 526),
    Separator(),
};

// The defaults are the texts before any number is written into them. The second one differs by
// more than its number: "Set Reduce History Count" later becomes "Set Reduce History Item Count (
// 10)", so callers pass whole texts. Every item has state 0, so the result fits only a menu with
// all flags off.
std::vector<MenuItem> ExpectedSettingsMenu(const wchar_t* contextSize = L"Set Context Size",
                                           const wchar_t* reduceCount = L"Set Reduce History Count",
                                           const wchar_t* wrapLength = L"Set Wrap Line Length") {
  return {
      Item(L"System Tray", 519),
      Item(L"AutoCapture", 521),
      Item(L"Show Context Lines", 527),
      Item(L"Application On Top", 523),
      Item(L"Ask Before Clear/Reduce/Delete", 542),
      Item(L"Most Recent On Top", 537),
      Item(L"Wrap Long Lines As Received", 529),
      Item(L"Show CheckBoxes", 545),
      Separator(),
      Item(L"Check All", 548),
      Item(L"UnCheck All", 549),
      Separator(),
      Item(L"Open Copy of History File", 516),
      Item(L"Clear History", 518),
      Item(L"Paste Clipboard Content", 522),
      Item(L"Reduce History", 524),
      Separator(),
      Item(L"Select Font", 543),
      Separator(),
      Item(contextSize, 528),
      Item(reduceCount, 531),
      Item(wrapLength, 530),
      Separator(),
      Item(L"Online Help", 517),
      Separator(),
      Item(L"Exit", 520),
  };
}

// The eight settings-menu items that carry a check mark, with the flag each one shows.
struct CheckItem {
  int id;
  std::int32_t SettingsRecord::*flag;
};
// CheckMarks and MarksWith both walk this table, so their vectors have the same order and can be
// compared directly. A new check item needs a row here and a line in both flag texts below.
const CheckItem CheckItems[] = {
    {ID_SystemTray, &SettingsRecord::SysTray},
    {ID_AutoCapture, &SettingsRecord::AutoCapture},
    {ID_ShowContext, &SettingsRecord::ShowContext},
    {ID_AppOnTop, &SettingsRecord::AppOnTop},
    {ID_AskBeforeClear, &SettingsRecord::Ask},
    {ID_RecentOnTop, &SettingsRecord::RecentOnTop},
    {ID_TextWrap, &SettingsRecord::TextWrap},
    {ID_ShowCheckBoxes, &SettingsRecord::ShowCheckBoxes},
};

// All eight flags are spelled out so that no test using this text depends on a default value. The
// text ends with a line break, which lets a test append further settings to it.
const char* const AllFlagsOff =
    "SysTray=0\r\nAutoCapture=0\r\nShowContext=0\r\nAppOnTop=0\r\nAsk=0\r\nRecentOnTop=0\r\n"
    "TextWrap=0\r\nShowCheckBoxes=0\r\n";
const char* const AllFlagsOn =
    "SysTray=1\r\nAutoCapture=1\r\nShowContext=1\r\nAppOnTop=1\r\nAsk=1\r\nRecentOnTop=1\r\n"
    "TextWrap=1\r\nShowCheckBoxes=1\r\n";

// The check state of every check item, as "checked" per item id.
std::vector<std::pair<int, bool>> CheckMarks() {
  std::vector<std::pair<int, bool>> marks;
  // The marks are read from the live menu, not from Settings, so a flag that changes without its
  // menu item shows up as a difference. The mask leaves out the other state bits.
  for (const CheckItem& c : CheckItems)
    marks.emplace_back(c.id, (ItemState(SettingsMenu, c.id) & MFS_CHECKED) != 0);
  return marks;
}

// The expected counterpart of CheckMarks: every mark equals all, except that the item with id
// except has the opposite. MarksWith(true, ID_TextWrap) is seven marks on and TextWrap off. The
// default 0 is no item's id, so nothing is flipped.
std::vector<std::pair<int, bool>> MarksWith(bool all, int except = 0) {
  std::vector<std::pair<int, bool>> marks;
  for (const CheckItem& c : CheckItems) marks.emplace_back(c.id, c.id == except ? !all : all);
  return marks;
}

// Packs x into the low and y into the high 16 bits, as WM_CONTEXTMENU carries them. The WORD casts
// keep the bit pattern of negative values, so -1 travels as 0xFFFF and the receiver has to read
// each half as signed.
LPARAM ScreenPoint(int x, int y) {
  return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
}

void CALLBACK DestroyMainWindowTimer(HWND, UINT, UINT_PTR id, DWORD) {
  // A timer set by SetTimer repeats until it is killed, so it is ended before anything else and
  // the callback runs once.
  KillTimer(nullptr, id);
  if (IsWindow(MainDialog)) DestroyWindow(MainDialog);
}

}  // namespace

TEST(Menus, RecordMenuHoldsItsItemsInOrder) {
  MainWindowFixture f;
  // A null handle ends the test here, before ReadMenu would be given it.
  ASSERT_NE(RecordMenu, nullptr);
  EXPECT_EQ(ReadMenu(RecordMenu), ExpectedRecordMenu);
}

TEST(Menus, SettingsMenuHoldsItsItemsInOrderWithThePlainValueTexts) {
  // The flags must be off because the expected items all have state 0; a flag that is on would add
  // MFS_CHECKED to its item.
  MainWindowFixture f(AllFlagsOff);
  ASSERT_NE(SettingsMenu, nullptr);
  // Creating the window leaves the three value items without numbers; those come with
  // RefreshValueItems.
  EXPECT_EQ(ReadMenu(SettingsMenu), ExpectedSettingsMenu());
}

TEST(Menus, StartUpShowsTheFlagsReadFromTheSettingsFile) {
  {
    // Each fixture has its own block, so the first main window is gone before the second one is
    // created from other settings.
    MainWindowFixture f(AllFlagsOff);
    EXPECT_EQ(CheckMarks(), MarksWith(false));
  }
  {
    MainWindowFixture f(AllFlagsOn);
    EXPECT_EQ(CheckMarks(), MarksWith(true));
    // Only the eight option items carry a mark.
    for (const MenuItem& item : ReadMenu(SettingsMenu)) {
      bool isCheckItem = false;
      for (const CheckItem& c : CheckItems) isCheckItem |= item.id == static_cast<UINT>(c.id);
      if (!isCheckItem) {
        // State 0 also rules out a greyed or default item, and the loop covers the separators too.
        EXPECT_EQ(item.state, 0u) << item.id;
      }
    }
    EXPECT_EQ(ReadMenu(RecordMenu), ExpectedRecordMenu);
  }
}

// Every command that switches a displayed option, from the menu and from its toolbar twin or key.
struct SwitchCase {
  int command;
  // The item whose mark must move. It differs from the command for the toolbar commands:
  // ID_ToolTray moves the mark of ID_SystemTray.
  int item;
};
// Four options have two commands and four have one, twelve rows in all. ID_ToolSettings belongs to
// RecentOnTop.
const SwitchCase SwitchCases[] = {
    {ID_SystemTray, ID_SystemTray},   {ID_ToolTray, ID_SystemTray},
    {ID_AutoCapture, ID_AutoCapture}, {ID_ToolAutoCapture, ID_AutoCapture},
    {ID_ShowContext, ID_ShowContext}, {ID_ToolContext, ID_ShowContext},
    {ID_AppOnTop, ID_AppOnTop},       {ID_AskBeforeClear, ID_AskBeforeClear},
    {ID_RecentOnTop, ID_RecentOnTop}, {ID_ToolSettings, ID_RecentOnTop},
    {ID_TextWrap, ID_TextWrap},       {ID_ShowCheckBoxes, ID_ShowCheckBoxes},
};

TEST(Menus, EachSwitchMovesOnlyItsOwnCheckMarkBothWays) {
  for (const bool startOn : {false, true}) {
    for (const SwitchCase& c : SwitchCases) {
      SCOPED_TRACE("command " + std::to_string(c.command) + (startOn ? " from on" : " from off"));
      // A fresh window for each case, 24 in all, keeps one switch from affecting the next.
      MainWindowFixture f(startOn ? AllFlagsOn : AllFlagsOff, HistoryBytes({"one", "two"}));
      f.Command(c.command);
      // Comparing all eight marks catches a command that moves a second one. Starting from on with
      // ID_ToolTray, SystemTray must be off and the other seven still on.
      EXPECT_EQ(CheckMarks(), MarksWith(startOn, c.item));
      f.Command(c.command);
      // The same command sent again must restore the start, which shows that it toggles and does
      // not just set a value.
      EXPECT_EQ(CheckMarks(), MarksWith(startOn));
    }
  }
}

TEST(Menus, DebugSwitchesWithoutAnyMark) {
  MainWindowFixture f(AllFlagsOff);
  const std::vector<MenuItem> before = ReadMenu(SettingsMenu);
  const std::uint32_t debug = Settings.Debug;
  f.Command(ID_ToggleDebug);
  // The XOR expects the lowest bit to flip, so the check holds whether debug was on or off at the
  // start.
  EXPECT_EQ(Settings.Debug, debug ^ 1u);
  EXPECT_EQ(ReadMenu(SettingsMenu), before);
  f.Command(ID_ToggleDebug);
  EXPECT_EQ(Settings.Debug, debug);
}

TEST(Menus, RefreshValueItemsWritesTheThreeNumbersInTheNumberForm) {
  struct Case {
    std::int32_t context, maxItems, wrap;
    const wchar_t *contextText, *reduceText, *wrapText;
  };
  // The place before the digits holds a blank or the minus sign: 5 gives "( 5)" and -4 gives
  // "(-4)". The second case also covers zero and the largest 32-bit value.
  const Case cases[] = {
      {5, 10, 80, L"Set Context Size ( 5)", L"Set Reduce History Item Count ( 10)",
       L"Set Wrap Line Length ( 80)"},
      {0, -4, 2147483647, L"Set Context Size ( 0)", L"Set Reduce History Item Count (-4)",
       L"Set Wrap Line Length ( 2147483647)"},
  };
  MainWindowFixture f(AllFlagsOff);
  for (const Case& c : cases) {
    // The values are set in memory only, so RefreshValueItems alone can bring them into the menu.
    // The second case runs on the same window and must replace the texts of the first, not add to
    // them.
    Settings.ContextSize = c.context;
    Settings.MaxItems = c.maxItems;
    Settings.WrapLineLength = c.wrap;
    RefreshValueItems();
    EXPECT_EQ(ReadMenu(SettingsMenu), ExpectedSettingsMenu(c.contextText, c.reduceText, c.wrapText))
        << c.maxItems;
  }
}

TEST(Menus, RecordMenuOpensAtTheSignedPointOnlyWithASelectedRow) {
  MainWindowFixture f("", HistoryBytes({"one", "two", "three"}));
  const LPARAM point = ScreenPoint(300, 200);
  {
    ClearRowSelection(SelectedRow());
    ASSERT_EQ(SelectedRow(), 0);
    PopupWatch watch;
    SendMessageW(MainDialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(ListView), point);
    Pump();
    EXPECT_FALSE(watch.Seen());
  }
  SelectRow(2);
  {
    PopupWatch watch;
    SendMessageW(MainDialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(ListView), point);
    ASSERT_TRUE(watch.Seen());
    EXPECT_EQ(watch.Menu(), RecordMenu);
    EXPECT_EQ(watch.Rect().left, 300);
    EXPECT_EQ(watch.Rect().top, 200);
    EXPECT_EQ(watch.Items(), ExpectedRecordMenu);
  }
  {
    // The keyboard's (-1, -1), read signed: below the selected row's label, not at a corner of
    // the screen (read unsigned it would be (65535, 65535), far right and low).
    RECT label{};
    label.left = LVIR_LABEL;
    SendMessageW(ListView, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&label));
    POINT corner{label.left, label.bottom};
    ClientToScreen(ListView, &corner);
    PopupWatch watch;
    SendMessageW(MainDialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(ListView),
                 ScreenPoint(-1, -1));
    ASSERT_TRUE(watch.Seen());
    EXPECT_NEAR(watch.Rect().left, corner.x, 4);
    EXPECT_NEAR(watch.Rect().top, corner.y, 4);
  }
  {
    // From another window than the list, nothing.
    PopupWatch watch;
    SendMessageW(MainDialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(StatusBar), point);
    Pump();
    EXPECT_FALSE(watch.Seen());
  }
  // Closing the menu without a choice sent no command: the list is as it was.
  EXPECT_EQ(f.Rows().size(), 3u);
  EXPECT_EQ(SelectedRow(), 2);
}

TEST(Menus, TrayRightClickShowsTheRefreshedSettingsMenuEndingAtTheCursor) {
  MainWindowFixture f(std::string(AllFlagsOff) +
                      "ContextSize=7\r\nMaxItems=12\r\nWrapLineLength=64\r\n");
  const POINT target{600, 500};
  // The tray message below carries no position, so the cursor has to be in place before it is
  // sent.
  ASSERT_TRUE(MoveCursorTo(target));
  PopupWatch watch;
  SendMessageW(MainDialog, WM_TrayIcon, 0, WM_RBUTTONDOWN);
  ASSERT_TRUE(watch.Seen());
  EXPECT_EQ(watch.Menu(), SettingsMenu);
  // The numbers come from the settings text given to the fixture. As start-up leaves the plain
  // texts, they can only have been written when the menu was opened.
  EXPECT_EQ(watch.Items(),
            ExpectedSettingsMenu(L"Set Context Size ( 7)", L"Set Reduce History Item Count ( 12)",
                                 L"Set Wrap Line Length ( 64)"));
  // The cursor marks the menu's lower right corner, so the menu extends left and up from it.
  EXPECT_EQ(watch.Rect().right, target.x);
  EXPECT_EQ(watch.Rect().bottom, target.y);
  // The WM_NULL posted after the menu finds the window still there.
  Pump();
  EXPECT_TRUE(IsWindow(MainDialog));
}

TEST(Menus, WindowDestroyedWhileTheTrayMenuIsOpenEndsCleanly) {
  MainWindowFixture f;
  // The handle is kept in a local so that the checks after the destruction still refer to this
  // window, whatever MainDialog holds by then.
  const HWND window = MainDialog;
  // A timer that destroys the main window while the menu's loop runs, before the watch closes it.
  const UINT_PTR killer = SetTimer(nullptr, 0, 10, DestroyMainWindowTimer);
  PopupWatch watch;
  SendMessageW(window, WM_TrayIcon, 0, WM_RBUTTONDOWN);
  // Ends the timer in case it never fired; if the callback has already killed it, this call merely
  // fails.
  KillTimer(nullptr, killer);
  Pump();
  EXPECT_FALSE(IsWindow(window));
  // The end of the window wrote the settings file as usual.
  EXPECT_NE(ReadBytes(f.IniFile()).find("AutoCapture= 0\r\n"), std::string::npos);
}

TEST(Menus, AcceleratorTableHoldsTheElevenKeysInOrderThenTheSettingsMenuKey) {
  MainWindowFixture f;
  ASSERT_NE(Accelerators, nullptr);
  ACCEL table[16] = {};
  ASSERT_EQ(CopyAcceleratorTableW(Accelerators, nullptr, 0), 12);
  ASSERT_EQ(CopyAcceleratorTableW(Accelerators, table, 16), 12);
  struct Key {
    BYTE fVirt;
    WORD key;
    WORD cmd;
  };
  const Key expected[] = {
      {FVIRTKEY, VK_F1, 517},          {FVIRTKEY, VK_F3, 512},
      {FVIRTKEY | FCONTROL, 'D', 547}, {FVIRTKEY | FCONTROL, 'E', 525},
      {FVIRTKEY | FCONTROL, 'F', 512}, {FVIRTKEY | FCONTROL, 'M', 532},
      {FVIRTKEY | FCONTROL, 'R', 536}, {FVIRTKEY | FCONTROL, 'S', 519},
      {FVIRTKEY | FCONTROL, 'U', 544}, {FVIRTKEY | FCONTROL, 'X', 520},
      {FVIRTKEY | FCONTROL, 'L', 546}, {FVIRTKEY, VK_F2, ID_ShowSettingsMenu},
  };
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(table[i].fVirt & ~0x80, expected[i].fVirt);  // 0x80 marks the last entry
    EXPECT_EQ(table[i].key, expected[i].key);
    EXPECT_EQ(table[i].cmd, expected[i].cmd);
  }
}

TEST(Menus, NewAcceleratorTableDestroysThePreviousOne) {
  MainWindowFixture f;
  const HACCEL first = Accelerators;
  ASSERT_EQ(CopyAcceleratorTableW(first, nullptr, 0), 12);
  BuildAccelerators();
  ASSERT_NE(Accelerators, nullptr);
  EXPECT_NE(Accelerators, first);
  EXPECT_EQ(CopyAcceleratorTableW(first, nullptr, 0), 0);
  EXPECT_EQ(CopyAcceleratorTableW(Accelerators, nullptr, 0), 12);
}

TEST(Menus, MessageLoopTurnsCtrlMIntoTheCompactCommand) {
  MainWindowFixture f;
  RECT before{};
  GetClientRect(MainDialog, &before);
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  // The high bit means that the key is down. Accelerators are matched against the thread's key
  // state, so Ctrl has to be set there; the message itself names only M.
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  // The message is addressed to the list, as if the list had the focus, yet the command has to
  // reach the main window.
  MSG msg{ListView, WM_KEYDOWN, 'M', 0x00320001, GetTickCount(), {}};
  const bool consumed = PreTranslate(msg);
  // Ctrl is released before any check, so a failure cannot leave it down for the tests that
  // follow.
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
  EXPECT_TRUE(consumed);
  RECT after{};
  GetClientRect(MainDialog, &after);
  // A client rectangle starts at 0,0, so right and bottom are its width and height. No messages
  // are pumped in between: the command has run by the time PreTranslate returns.
  EXPECT_EQ(after.right, Settings.MiniX);
  EXPECT_EQ(after.bottom, Settings.MiniY);
  // Guards against a window that had the compact width from the start, where the checks above
  // would prove nothing.
  EXPECT_NE(before.right, after.right);
}
