// The toolbar: its buttons, images, check buttons, tooltips and the "Settings" drop-down button,
// on the real main window.
#include "commands/toolbar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "commands/command_ids.h"
#include "commands/menus.h"
#include "mainwindow/main_window.h"
#include "popup_watch.h"
#include "settings/settings_file.h"
#include "test_support.h"
#include "view/history_list.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

// One expected toolbar entry, with its members in the roles that the fields of TBBUTTON play: for
// a separator the toolbar reads iBitmap as a width in pixels, so image has two meanings. A null
// label also tells the order test to skip the text checks.
struct Entry {
  const wchar_t* label;  // nullptr for a separator
  int id;
  int image;  // the width for a separator
  BYTE style;
};

// The position in this table is the index passed to TB_GETBUTTON, so separators count as entries
// too. The image numbers point into ExpectedIcons and don't follow the order on screen: Tray
// stands first but uses image 3, which is "xtray" there.
const Entry ExpectedButtons[] = {
    {L"Tray", 506, 3, BTNS_AUTOSIZE},
    {nullptr, 0, 14, BTNS_SEP},
    {L"Open", 503, 0, BTNS_AUTOSIZE},
    {L"Clear", 504, 1, BTNS_AUTOSIZE},
    {nullptr, 0, 14, BTNS_SEP},
    {L"Copy", 511, 9, BTNS_AUTOSIZE},
    {L"Paste", 505, 2, BTNS_AUTOSIZE},
    {nullptr, 0, 14, BTNS_SEP},
    {L"Delete", 510, 8, BTNS_AUTOSIZE},
    {nullptr, 0, 14, BTNS_SEP},
    {L"AutoCapture", 507, 4, BTNS_AUTOSIZE | BTNS_CHECK},
    {L"Context", 508, 5, BTNS_AUTOSIZE | BTNS_CHECK},
    {nullptr, 0, 14, BTNS_SEP},
    {L"Search", 512, 10, BTNS_AUTOSIZE},
    {L"Reload", 513, 11, BTNS_AUTOSIZE},
    {nullptr, 0, 14, BTNS_SEP},
    {L"Settings", 509, 6, BTNS_AUTOSIZE | BTNS_DROPDOWN},
    {nullptr, 0, 14, BTNS_SEP},
    {L"Help", 514, 7, BTNS_AUTOSIZE},
};

// Resource names by image list index. An icon moved here or in the image list puts the wrong
// picture on a button, because the buttons refer to their images by number.
const wchar_t* const ExpectedIcons[] = {
    L"xopen",     L"xclear", L"xpaste",  L"xtray", L"xautocapture", L"xcontext",
    L"xsettings", L"xhelp",  L"xdelete", L"xcopy", L"xsearch",      L"xreload",
};

// Takes a command id, not a position. The toolbar answers -1 for an id it doesn't hold, so a
// missing button fails the comparisons instead of looking like one with no state set.
int State(int id) {
  return static_cast<int>(SendMessageW(Toolbar, TB_GETSTATE, id, 0));
}

// The pixels of a 24 x 24 picture drawn by the given painter on a white ground.
template <typename Paint>
std::vector<std::uint32_t> Pixels(Paint paint) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = 24;
  // A negative height stores the rows from top to bottom. With 32 bits per pixel the rows need no
  // padding, so the picture is one run of 24 * 24 = 576 values.
  bi.bmiHeader.biHeight = -24;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const HDC dc = CreateCompatibleDC(nullptr);
  // The pixel memory behind bits belongs to the bitmap and goes with it, which is why the result
  // is copied out before the clean-up.
  const HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old = SelectObject(dc, bmp);
  RECT all{0, 0, 24, 24};
  // Transparent parts of an icon leave the ground as it is, so two pictures can be compared only
  // if both start from the same known colour.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  paint(dc);
  // GDI may hold drawing calls back in a batch. Reading the memory directly without this flush
  // could miss the last of them.
  GdiFlush();
  const auto* p = static_cast<const std::uint32_t*>(bits);
  std::vector<std::uint32_t> out(p, p + 24 * 24);
  // The bitmap has to leave the device context first, since GDI doesn't delete a bitmap that is
  // still selected.
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  return out;
}

// Presses and releases the left button on the toolbar at a point of a button's rectangle.
void ClickToolbar(int x, int y) {
  // Client coordinates of the toolbar, the same system that ButtonRect returns. The release is
  // sent at the same point as the press, because a toolbar carries out a click only when both fall
  // on the same button.
  const LPARAM at = MAKELPARAM(x, y);
  SendMessageW(Toolbar, WM_MOUSEMOVE, 0, at);
  SendMessageW(Toolbar, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(Toolbar, WM_LBUTTONUP, 0, at);
  Pump();
}

// TB_GETRECT looks the button up by command id. If there is none, the rectangle stays all zero.
RECT ButtonRect(int id) {
  RECT r{};
  SendMessageW(Toolbar, TB_GETRECT, id, reinterpret_cast<LPARAM>(&r));
  return r;
}

void ClickButton(int id) {
  const RECT r = ButtonRect(id);
  // Six pixels from the left edge lies in the main part of a button. On the "Settings" button this
  // matters, as its arrow at the right edge opens the menu instead.
  ClickToolbar(r.left + 6, (r.top + r.bottom) / 2);
}

// The tooltip text as the main window answers the notification itself.
std::wstring NotifiedTip(int id) {
  NMTTDISPINFOW info{};
  info.hdr.hwndFrom = reinterpret_cast<HWND>(SendMessageW(Toolbar, TB_GETTOOLTIPS, 0, 0));
  info.hdr.idFrom = static_cast<UINT_PTR>(id);
  info.hdr.code = TTN_GETDISPINFOW;
  // Cleared so that the check below can succeed only if the handler itself sets the pointer.
  info.lpszText = nullptr;
  SendMessageW(MainDialog, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&info));
  // The answer must be in the record's own buffer. A pointer to some other text would leave szText
  // empty, and that buffer is what is returned here.
  EXPECT_EQ(info.lpszText, info.szText);
  return info.szText;
}

// The tooltip text as the toolbar's own tooltip control fetches it for display.
std::wstring DisplayedTip(int id) {
  wchar_t buf[1024] = {};
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = Toolbar;
  // A toolbar registers its buttons with the tooltip control under their command ids, with itself
  // as the window, so these two fields find the tool.
  tool.uId = static_cast<UINT_PTR>(id);
  tool.lpszText = buf;
  const HWND tips = reinterpret_cast<HWND>(SendMessageW(Toolbar, TB_GETTOOLTIPS, 0, 0));
  // The count limits the copy to the size of buf. Unlike NotifiedTip, this goes through the
  // tooltip control and the toolbar, so it also covers the passing on of the request to the main
  // window.
  SendMessageW(tips, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&tool));
  return buf;
}

// The tests of the order read this cell to see which record leads: with three records it is " 1"
// while RecentOnTop is 0 and " 3" once it is 1.
std::wstring FirstRowItem() {
  return CellText(1, 1);
}

}  // namespace

TEST(Toolbar, IsAFlatToolbarWithTooltipsAndArrowsAlongTheTop) {
  MainWindowFixture f;
  ASSERT_NE(Toolbar, nullptr);
  EXPECT_EQ(GetDlgItem(MainDialog, IDC_Toolbar), Toolbar);
  wchar_t cls[64] = {};
  GetClassNameW(Toolbar, cls, 64);
  EXPECT_STREQ(cls, TOOLBARCLASSNAMEW);
  const LONG style = GetWindowLongW(Toolbar, GWL_STYLE);
  const LONG wanted = WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS;
  // Masked, so that further style bits don't matter but each wanted one must be set.
  EXPECT_EQ(style & wanted, wanted);
  EXPECT_EQ(style & TBSTYLE_LIST, 0);
  // Without this extended style a drop-down button has no arrow part of its own, and the
  // "Settings" button could not offer both a click and a menu.
  EXPECT_EQ(SendMessageW(Toolbar, TB_GETEXTENDEDSTYLE, 0, 0) & TBSTYLE_EX_DRAWDDARROWS,
            TBSTYLE_EX_DRAWDDARROWS);
  EXPECT_NE(SendMessageW(Toolbar, TB_GETTOOLTIPS, 0, 0), 0);
  EXPECT_EQ(SendMessageW(Toolbar, WM_GETFONT, 0, 0), SendMessageW(MainDialog, WM_GETFONT, 0, 0));
  // Placed along the top edge, as wide as the client area, above the list.
  RECT client{}, bar{};
  GetClientRect(MainDialog, &client);
  GetWindowRect(Toolbar, &bar);
  // GetWindowRect gives screen coordinates. The rectangle is converted as two points, so that it
  // can be compared with the client area wherever the window stands.
  MapWindowPoints(HWND_DESKTOP, MainDialog, reinterpret_cast<POINT*>(&bar), 2);
  EXPECT_EQ(bar.left, 0);
  EXPECT_EQ(bar.top, 0);
  EXPECT_EQ(bar.right, client.right);
  RECT list{};
  GetWindowRect(ListView, &list);
  MapWindowPoints(HWND_DESKTOP, MainDialog, reinterpret_cast<POINT*>(&list), 2);
  EXPECT_LE(bar.bottom, list.top);
}

TEST(Toolbar, ImageListHoldsTheTwelveIconsInTheirOrder) {
  MainWindowFixture f;
  ASSERT_NE(ToolbarImages, nullptr);
  EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageW(Toolbar, TB_GETIMAGELIST, 0, 0)),
            ToolbarImages);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(ToolbarImages, &cx, &cy);
  EXPECT_EQ(cx, 24);
  EXPECT_EQ(cy, 24);
  // Stops the test on a wrong count, before the loop uses the indexes 0 to 11.
  ASSERT_EQ(ImageList_GetImageCount(ToolbarImages), 12);
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(ExpectedIcons[i]);
    // Loaded without LR_SHARED, so this copy belongs to the test and has to be destroyed.
    const HICON icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), ExpectedIcons[i], IMAGE_ICON, 24, 24, 0));
    ASSERT_NE(icon, nullptr);
    // An image list keeps its own copy of an icon, so there is no handle to compare. Both are
    // drawn and the pixels compared instead.
    const auto fromList = Pixels([&](HDC dc) { ImageList_Draw(ToolbarImages, i, dc, 0, 0, 0); });
    const auto fromIcon =
        Pixels([&](HDC dc) { DrawIconEx(dc, 0, 0, icon, 24, 24, 0, nullptr, DI_NORMAL); });
    DestroyIcon(icon);
    EXPECT_TRUE(fromList == fromIcon);
    // Not a blank picture: some pixels are not the white ground.
    int drawn = 0;
    // The top byte is masked off because it carries no colour. White is then 0xFFFFFF, whatever
    // the drawing left in that byte.
    for (std::uint32_t p : fromList) drawn += (p & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(drawn, 40);
  }
}

TEST(Toolbar, ButtonsAndSeparatorsInOrderWithIdsStylesStatesAndLabels) {
  // Both options are off, so no check button is pressed and the plain enabled state fits all
  // entries, separators included.
  MainWindowFixture f("AutoCapture=0\r\nShowContext=0\r\n");
  const int count = static_cast<int>(SendMessageW(Toolbar, TB_BUTTONCOUNT, 0, 0));
  ASSERT_EQ(count, static_cast<int>(std::size(ExpectedButtons)));
  for (int i = 0; i < count; ++i) {
    const Entry& e = ExpectedButtons[i];
    SCOPED_TRACE("entry " + std::to_string(i));
    TBBUTTON b{};
    ASSERT_TRUE(SendMessageW(Toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b)));
    EXPECT_EQ(b.idCommand, e.id);
    EXPECT_EQ(b.iBitmap, e.image);
    EXPECT_EQ(b.fsStyle, e.style);
    EXPECT_EQ(b.fsState, TBSTATE_ENABLED);
    EXPECT_EQ(b.dwData, 0u);
    if (e.label) {
      wchar_t text[64] = {};
      // This message finds the button by command id. The separators share id 0 and have no text,
      // so they are left out.
      SendMessageW(Toolbar, TB_GETBUTTONTEXTW, e.id, reinterpret_cast<LPARAM>(text));
      EXPECT_STREQ(text, e.label);
      // The label lives in the string pool at the button's index.
      wchar_t pooled[64] = {};
      // The low word is the buffer size in characters, the high word the index in the pool.
      SendMessageW(Toolbar, TB_GETSTRINGW, MAKEWPARAM(64, b.iString),
                   reinterpret_cast<LPARAM>(pooled));
      EXPECT_STREQ(pooled, e.label);
    }
  }
}

TEST(Toolbar, CheckButtonsShowTheOptionsReadAtStartUp) {
  struct Case {
    const char* ini;
    int autoCapture, context;
  };
  const Case cases[] = {
      {"AutoCapture=0\r\nShowContext=0\r\n", TBSTATE_ENABLED, TBSTATE_ENABLED},
      {"AutoCapture=1\r\nShowContext=0\r\n", TBSTATE_ENABLED | TBSTATE_CHECKED, TBSTATE_ENABLED},
      {"AutoCapture=0\r\nShowContext=1\r\n", TBSTATE_ENABLED, TBSTATE_ENABLED | TBSTATE_CHECKED},
      {"AutoCapture=1\r\nShowContext=1\r\n", TBSTATE_ENABLED | TBSTATE_CHECKED,
       TBSTATE_ENABLED | TBSTATE_CHECKED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    // A new window for each case, because the options under test are those read from the settings
    // at start-up.
    MainWindowFixture f(c.ini);
    EXPECT_EQ(State(ID_ToolAutoCapture), c.autoCapture);
    EXPECT_EQ(State(ID_ToolContext), c.context);
  }
}

TEST(Toolbar, CheckButtonsFollowTheirOptionsFromMenuAndButton) {
  struct Case {
    int command;
    int button;
    // Lets one loop body check either option, by naming the field instead of its value.
    std::int32_t SettingsRecord::*flag;
  };
  const Case cases[] = {
      {ID_AutoCapture, ID_ToolAutoCapture, &SettingsRecord::AutoCapture},
      {ID_ToolAutoCapture, ID_ToolAutoCapture, &SettingsRecord::AutoCapture},
      {ID_ShowContext, ID_ToolContext, &SettingsRecord::ShowContext},
      {ID_ToolContext, ID_ToolContext, &SettingsRecord::ShowContext},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    MainWindowFixture f("AutoCapture=0\r\nShowContext=0\r\n", HistoryBytes({"a\r\nb", "c"}));
    // The button of the other option must stay unchecked, which catches a command wired to the
    // wrong button.
    const int other = c.button == ID_ToolAutoCapture ? ID_ToolContext : ID_ToolAutoCapture;
    f.Command(c.command);
    EXPECT_EQ(Settings.*c.flag, 1);
    EXPECT_EQ(State(c.button), TBSTATE_ENABLED | TBSTATE_CHECKED);
    EXPECT_EQ(State(other), TBSTATE_ENABLED);
    f.Command(c.command);
    EXPECT_EQ(Settings.*c.flag, 0);
    EXPECT_EQ(State(c.button), TBSTATE_ENABLED);
  }
}

// A toolbar flips a check button by itself when it is clicked, before the command arrives. The
// program must therefore set the state from the option: flipping it again would leave the button
// showing the opposite. Commands sent directly don't go through this.
TEST(Toolbar, ClickingACheckButtonSwitchesItsOptionAndKeepsTheButtonInLine) {
  for (const int button : {ID_ToolAutoCapture, ID_ToolContext}) {
    SCOPED_TRACE(button);
    MainWindowFixture f("AutoCapture=0\r\nShowContext=0\r\n", HistoryBytes({"a\r\nb"}));
    std::int32_t& flag = button == ID_ToolAutoCapture ? Settings.AutoCapture : Settings.ShowContext;
    const int item = button == ID_ToolAutoCapture ? ID_AutoCapture : ID_ShowContext;
    ClickButton(button);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(State(button), TBSTATE_ENABLED | TBSTATE_CHECKED);
    EXPECT_EQ(ItemState(SettingsMenu, item) & MFS_CHECKED, static_cast<UINT>(MFS_CHECKED));
    ClickButton(button);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(State(button), TBSTATE_ENABLED);
    EXPECT_EQ(ItemState(SettingsMenu, item) & MFS_CHECKED, 0u);
  }
}

// Three texts depend on an option: 511 and 510 on ShowCheckBoxes, 509 on RecentOnTop. The others
// are listed with equal texts to show that they stay the same.
TEST(Toolbar, TooltipsFollowShowCheckBoxesAndRecentOnTop) {
  struct Tip {
    int id;
    const wchar_t* off;  // ShowCheckBoxes and RecentOnTop off
    const wchar_t* on;   // after switching both on
  };
  const Tip tips[] = {
      {506, L"Send Scrapkeep to System Tray", L"Send Scrapkeep to System Tray"},
      {503, L"Open Copy of History File", L"Open Copy of History File"},
      {505, L"Place Clipboard Content into History File",
       L"Place Clipboard Content into History File"},
      {504, L"Clear History File", L"Clear History File"},
      {511, L"Copy Selected History Item to Clipboard",
       L"Copy Checked History Item(s) to Clipboard"},
      {510, L"Delete Selected History Item", L"Delete Checked History Item(s)"},
      {507, L"AutoCapture Clipboard Changes to History Files",
       L"AutoCapture Clipboard Changes to History Files"},
      {508, L"Show Context Lines", L"Show Context Lines"},
      {509, L"Show Most Recent History Item at Top of List",
       L"Show Most Recent History Item at Bottom of List"},
      {512, L"Search History Items", L"Search History Items"},
      {513, L"Restore All History Items (Use After a Search)",
       L"Restore All History Items (Use After a Search)"},
      {514, L"Open OnLine Help", L"Open OnLine Help"},
  };
  MainWindowFixture f("ShowCheckBoxes=0\r\nRecentOnTop=0\r\n", HistoryBytes({"x"}));
  for (const Tip& t : tips) {
    EXPECT_EQ(NotifiedTip(t.id), t.off) << t.id;
    EXPECT_EQ(DisplayedTip(t.id), t.off) << t.id;
  }
  f.Command(ID_ShowCheckBoxes);
  f.Command(ID_RecentOnTop);
  for (const Tip& t : tips) {
    EXPECT_EQ(NotifiedTip(t.id), t.on) << t.id;
    EXPECT_EQ(DisplayedTip(t.id), t.on) << t.id;
  }
  // Switching only one of them back changes only its own texts.
  f.Command(ID_ShowCheckBoxes);
  EXPECT_EQ(NotifiedTip(511), L"Copy Selected History Item to Clipboard");
  EXPECT_EQ(NotifiedTip(510), L"Delete Selected History Item");
  EXPECT_EQ(NotifiedTip(509), L"Show Most Recent History Item at Bottom of List");
}

TEST(Toolbar, ToolTipTextIsEmptyForOtherIds) {
  MainWindowFixture f;
  // Includes the neighbours of the button range 503 to 514, the separators' id 0 and a negative
  // id.
  for (const int id : {0, 500, 501, 502, 515, 516, 537, 549, -1})
    EXPECT_EQ(ToolTipText(id), L"") << id;
}

TEST(Toolbar, SettingsButtonPartReversesTheOrder) {
  MainWindowFixture f("RecentOnTop=0\r\n", HistoryBytes({"one", "two", "three"}));
  ASSERT_EQ(FirstRowItem(), L" 1");
  ClickButton(ID_ToolSettings);
  EXPECT_EQ(Settings.RecentOnTop, 1);
  EXPECT_EQ(FirstRowItem(), L" 3");
  // The tip names what the next click will do, not the present order, so it says "Bottom" while
  // the newest record is on top.
  EXPECT_EQ(NotifiedTip(ID_ToolSettings), L"Show Most Recent History Item at Bottom of List");
  EXPECT_EQ(ItemState(SettingsMenu, ID_RecentOnTop) & MFS_CHECKED, static_cast<UINT>(MFS_CHECKED));
  ClickButton(ID_ToolSettings);
  EXPECT_EQ(Settings.RecentOnTop, 0);
  EXPECT_EQ(FirstRowItem(), L" 1");
}

TEST(Toolbar, SettingsArrowOpensTheRefreshedSettingsMenuBelowTheButtonWithoutReversing) {
  // Placed high on the left, so that the menu below the button fits on the screen unmoved.
  MainWindowFixture f(
      "Left=10\r\nTop=10\r\nRecentOnTop=0\r\nContextSize=5\r\nMaxItems=10\r\n"
      "WrapLineLength=80\r\n",
      HistoryBytes({"one", "two", "three"}));
  const RECT r = ButtonRect(ID_ToolSettings);
  // The expected top left corner of the menu is the bottom left corner of the button, turned into
  // screen coordinates to match the popup's rectangle.
  POINT corner{r.left, r.bottom};
  ClientToScreen(Toolbar, &corner);
  // Has to be in place before the click, because the menu opens while the click is still being
  // handled.
  PopupWatch watch;
  // Three pixels from the right edge falls on the arrow part.
  ClickToolbar(r.right - 3, (r.top + r.bottom) / 2);
  ASSERT_TRUE(watch.Seen());
  EXPECT_EQ(watch.Menu(), SettingsMenu);
  EXPECT_EQ(watch.Rect().left, corner.x);
  EXPECT_EQ(watch.Rect().top, corner.y);
  // Guards the indexes 19 to 21 used next.
  ASSERT_EQ(watch.Items().size(), 26u);
  EXPECT_EQ(watch.Items()[19].text, L"Set Context Size ( 5)");
  EXPECT_EQ(watch.Items()[20].text, L"Set Reduce History Item Count ( 10)");
  EXPECT_EQ(watch.Items()[21].text, L"Set Wrap Line Length ( 80)");
  // The arrow must open the menu without also running the button's command, so the order is still
  // the one from the settings.
  EXPECT_EQ(Settings.RecentOnTop, 0);
  EXPECT_EQ(FirstRowItem(), L" 1");
  EXPECT_EQ(ItemState(SettingsMenu, ID_RecentOnTop) & MFS_CHECKED, 0u);
}
