// The notification-area icon and the tray mode, on the real main window and Wine's own
// notification area (the "shell" desktop's taskbar).
#include <gtest/gtest.h>

#include "record_text.h"

#include <string>
#include <thread>
#include <vector>

#include "commands/command_ids.h"
#include "commands/menus.h"
#include "history/history_store.h"
#include "mainwindow/main_window.h"
#include "mainwindow/maintenance.h"
#include "popup_watch.h"
#include "settings/settings_file.h"
#include "test_support.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

UINT ModuleId() {
  return static_cast<UINT>(reinterpret_cast<UINT_PTR>(GetModuleHandleW(nullptr)));
}

// The notification area accepts a change only for an icon that it holds, so a change of the tip
// to the same text proves that the window's icon is there, without altering it.
bool IconExists(HWND window) {
  NOTIFYICONDATAW probe{};
  probe.cbSize = sizeof(probe);
  probe.hWnd = window;
  probe.uID = ModuleId();
  probe.uFlags = NIF_TIP;
  lstrcpynW(probe.szTip, L"Scrapkeep", ARRAYSIZE(probe.szTip));
  return Shell_NotifyIconW(NIM_MODIFY, &probe) != FALSE;
}

bool TrayChecked() {
  return (ItemState(SettingsMenu, ID_SystemTray) & MFS_CHECKED) != 0;
}

// Notes every window of this thread that is made visible while it lives.
class ShowWatch {
 public:
  ShowWatch() {
    current_ = this;
    hook_ = SetWindowsHookExW(WH_CALLWNDPROC, Hook, nullptr, GetCurrentThreadId());
  }
  ~ShowWatch() {
    if (hook_) UnhookWindowsHookEx(hook_);
    current_ = nullptr;
  }
  ShowWatch(const ShowWatch&) = delete;
  ShowWatch& operator=(const ShowWatch&) = delete;

  bool Active() const { return hook_ != nullptr; }
  bool Shown(HWND window) const {
    for (HWND w : shown_)
      if (w == window) return true;
    return false;
  }

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
    const auto* msg = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && current_) {
      const bool showing =
          (msg->message == WM_SHOWWINDOW && msg->wParam) ||
          (msg->message == WM_WINDOWPOSCHANGING &&
           (reinterpret_cast<const WINDOWPOS*>(msg->lParam)->flags & SWP_SHOWWINDOW));
      if (showing) current_->shown_.push_back(msg->hwnd);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  inline static ShowWatch* current_ = nullptr;
  HHOOK hook_ = nullptr;
  std::vector<HWND> shown_;
};

// Asks whether the window's icon exists as the window's WM_DESTROY arrives and once it has been
// handled, while the window is still valid: the notification area drops the icons of windows that
// are gone by itself, so only then does a missing icon show that the program removed it.
class DestroyWatch {
 public:
  explicit DestroyWatch(HWND window) : window_(window) {
    current_ = this;
    before_ = SetWindowsHookExW(WH_CALLWNDPROC, Before, nullptr, GetCurrentThreadId());
    after_ = SetWindowsHookExW(WH_CALLWNDPROCRET, After, nullptr, GetCurrentThreadId());
  }
  ~DestroyWatch() {
    if (before_) UnhookWindowsHookEx(before_);
    if (after_) UnhookWindowsHookEx(after_);
    current_ = nullptr;
  }
  DestroyWatch(const DestroyWatch&) = delete;
  DestroyWatch& operator=(const DestroyWatch&) = delete;

  bool Seen() const { return seen_; }
  bool IconBefore() const { return iconBefore_; }
  bool IconAfter() const { return iconAfter_; }

 private:
  static LRESULT CALLBACK Before(int code, WPARAM wParam, LPARAM lParam) {
    const auto* msg = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && current_ && msg->hwnd == current_->window_ &&
        msg->message == WM_DESTROY)
      current_->iconBefore_ = IconExists(msg->hwnd);
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  static LRESULT CALLBACK After(int code, WPARAM wParam, LPARAM lParam) {
    const auto* msg = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && current_ && msg->hwnd == current_->window_ &&
        msg->message == WM_DESTROY) {
      current_->seen_ = true;
      current_->iconAfter_ = IconExists(msg->hwnd);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  inline static DestroyWatch* current_ = nullptr;
  HWND window_;
  HHOOK before_ = nullptr, after_ = nullptr;
  bool seen_ = false, iconBefore_ = false, iconAfter_ = false;
};

// Chooses the first entry of the next popup menu of this thread with the keyboard, as a user
// would: Down selects it, Return carries it out.
class FirstEntryChooser {
 public:
  FirstEntryChooser() {
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 20, Tick);
  }
  ~FirstEntryChooser() {
    if (timer_) KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  FirstEntryChooser(const FirstEntryChooser&) = delete;
  FirstEntryChooser& operator=(const FirstEntryChooser&) = delete;
  bool Chosen() const { return chosen_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    FirstEntryChooser* self = current_;
    if (!self || self->chosen_) return;
    HWND popup = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindVisiblePopup, reinterpret_cast<LPARAM>(&popup));
    if (popup) {
      self->chosen_ = true;
      PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
      PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
    } else if (GetTickCount() - self->start_ > PatientMs) {
      KillTimer(nullptr, self->timer_);
      self->timer_ = 0;
    }
  }
  inline static FirstEntryChooser* current_ = nullptr;
  UINT_PTR timer_ = 0;
  DWORD start_ = GetTickCount();
  bool chosen_ = false;
};

// The icon's callback message as the shell sends it with NOTIFYICON_VERSION_4: the point of the
// event on the screen in wParam, the event and the icon's id in lParam.
WPARAM AnchorOf(POINT at) {
  return MAKEWPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y));
}
LPARAM EventOf(UINT event) {
  return MAKELPARAM(event, LOWORD(ModuleId()));
}

POINT Cursor() {
  POINT at{};
  GetCursorPos(&at);
  return at;
}

void SendTrayEvent(UINT mouseMessage) {
  SendMessageW(MainDialog, WM_TrayIcon, AnchorOf(Cursor()), EventOf(mouseMessage));
  Pump();
}

// Counts, on this thread, the icon's messages that the main window has handled and the times
// the settings menu opened.
class TrayWatch {
 public:
  TrayWatch() {
    current_ = this;
    handled_ = SetWindowsHookExW(WH_CALLWNDPROCRET, Handled, nullptr, GetCurrentThreadId());
    opened_ = SetWindowsHookExW(WH_CALLWNDPROC, Opened, nullptr, GetCurrentThreadId());
  }
  ~TrayWatch() {
    if (handled_) UnhookWindowsHookEx(handled_);
    if (opened_) UnhookWindowsHookEx(opened_);
    current_ = nullptr;
  }
  TrayWatch(const TrayWatch&) = delete;
  TrayWatch& operator=(const TrayWatch&) = delete;
  std::size_t Events() const { return events_; }
  int Menus() const { return menus_; }

 private:
  static LRESULT CALLBACK Handled(int code, WPARAM wParam, LPARAM lParam) {
    const auto* msg = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && current_ && msg->message == WM_TrayIcon) ++current_->events_;
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  static LRESULT CALLBACK Opened(int code, WPARAM wParam, LPARAM lParam) {
    const auto* msg = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && current_ && msg->message == WM_INITMENUPOPUP &&
        reinterpret_cast<HMENU>(msg->wParam) == SettingsMenu)
      ++current_->menus_;
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  inline static TrayWatch* current_ = nullptr;
  HHOOK handled_ = nullptr, opened_ = nullptr;
  std::size_t events_ = 0;
  int menus_ = 0;
};

// Ends every popup menu of this thread as soon as it shows, while it lives.
class MenuEnder {
 public:
  MenuEnder() { timer_ = SetTimer(nullptr, 0, 20, Tick); }
  ~MenuEnder() { KillTimer(nullptr, timer_); }
  MenuEnder(const MenuEnder&) = delete;
  MenuEnder& operator=(const MenuEnder&) = delete;

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    HWND popup = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindVisiblePopup, reinterpret_cast<LPARAM>(&popup));
    if (popup) EndMenu();
  }
  UINT_PTR timer_ = 0;
};

// Sends the icon's events from a thread of its own, one after the other without waiting for
// them, as the shell's notification area does, then handles this thread's messages until the
// main window has taken them all (a menu that opens meanwhile takes those that follow in its own
// loop).
void SendAsTheShell(const std::vector<UINT>& events, POINT anchor, TrayWatch& watch) {
  const std::size_t before = watch.Events();
  const HWND window = MainDialog;
  std::thread shell([&] {
    for (const UINT event : events)
      SendNotifyMessageW(window, WM_TrayIcon, AnchorOf(anchor), EventOf(event));
  });
  shell.join();
  EXPECT_TRUE(PumpUntil([&] { return watch.Events() == before + events.size(); }));
  Pump();
}

// The whole tray mode at once: flag, window, icon and check mark.
void ExpectTrayMode(bool tray) {
  EXPECT_EQ(Settings.SysTray, tray ? 1 : 0);
  EXPECT_EQ(IsWindowVisible(MainDialog) != FALSE, !tray);
  EXPECT_EQ(IconExists(MainDialog), tray);
  EXPECT_EQ(TrayChecked(), tray);
}

std::wstring ItemText(const std::vector<MenuItem>& items, UINT id) {
  for (const MenuItem& item : items)
    if (item.id == id) return item.text;
  return L"(missing)";
}

}  // namespace

TEST(Tray, StartingInTheTrayNeverShowsTheWindowAndAddsTheIcon) {
  ShowWatch watch;
  ASSERT_TRUE(watch.Active());
  MainWindowFixture f("SysTray=1\r\n");
  Settle();  // the posted start-up messages have run
  EXPECT_FALSE(watch.Shown(MainDialog));
  ExpectTrayMode(true);

  const NOTIFYICONDATAW& nid = TrayIconData;
  EXPECT_EQ(nid.cbSize, 956u);
  EXPECT_EQ(nid.hWnd, MainDialog);
  EXPECT_EQ(nid.uID, ModuleId());
  EXPECT_EQ(nid.uFlags, 7u);
  EXPECT_EQ(nid.uCallbackMessage, 1025u);
  EXPECT_NE(nid.hIcon, nullptr);
  EXPECT_EQ(nid.hIcon, LoadIconW(GetModuleHandleW(nullptr), L"logo"));
  EXPECT_EQ(std::wstring(nid.szTip), L"Scrapkeep");
  // Every other field stays zero.
  EXPECT_EQ(nid.dwState, 0u);
  EXPECT_EQ(nid.dwStateMask, 0u);
  EXPECT_EQ(nid.szInfo[0], L'\0');
  EXPECT_EQ(nid.uTimeout, 0u);
  EXPECT_EQ(nid.szInfoTitle[0], L'\0');
  EXPECT_EQ(nid.dwInfoFlags, 0u);
  EXPECT_EQ(nid.hBalloonIcon, nullptr);
  const GUID none{};
  EXPECT_TRUE(IsEqualGUID(nid.guidItem, none));
}

// A restarted taskbar starts with an empty notification area and broadcasts "TaskbarCreated".
TEST(Tray, ANewNotificationAreaGetsTheIconAgainInTheTrayMode) {
  const struct {
    const char* ini;
    bool icon;
  } cases[] = {{"SysTray=1\r\n", true}, {"SysTray=0\r\n", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    MainWindowFixture f(c.ini);
    NOTIFYICONDATAW gone{};
    gone.cbSize = sizeof(gone);
    gone.hWnd = MainDialog;
    gone.uID = ModuleId();
    Shell_NotifyIconW(NIM_DELETE, &gone);
    ASSERT_FALSE(IconExists(MainDialog));
    PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    Settle();  // the broadcast reached the window's queue as it was posted
    EXPECT_EQ(IconExists(MainDialog), c.icon);
    EXPECT_EQ(IsWindowVisible(MainDialog) != FALSE, !c.icon) << "the mode is unchanged";
  }
}

TEST(Tray, StartingInWindowModeShowsTheWindowAndNoIcon) {
  ShowWatch watch;
  MainWindowFixture f("SysTray=0\r\n");
  EXPECT_TRUE(watch.Shown(MainDialog));
  ExpectTrayMode(false);
}

// Every way into the tray with every way out of it.
TEST(Tray, CommandsAndTheDoubleClickSwitchBetweenTheModes) {
  struct Way {
    const char* name;
    void (*go)(MainWindowFixture&);
  };
  const Way in[] = {
      {"System Tray", [](MainWindowFixture& f) { f.Command(ID_SystemTray); }},
      {"toolbar Tray", [](MainWindowFixture& f) { f.Command(ID_ToolTray); }},
  };
  const Way out[] = {
      {"System Tray", [](MainWindowFixture& f) { f.Command(ID_SystemTray); }},
      {"toolbar Tray", [](MainWindowFixture& f) { f.Command(ID_ToolTray); }},
      {"double click", [](MainWindowFixture&) { SendTrayEvent(WM_LBUTTONDBLCLK); }},
  };
  for (const Way& i : in) {
    for (const Way& o : out) {
      SCOPED_TRACE(std::string("in by ") + i.name + ", out by " + o.name);
      MainWindowFixture f("SysTray=0\r\n");
      i.go(f);
      ExpectTrayMode(true);
      EXPECT_EQ(TrayIconData.hWnd, MainDialog);
      o.go(f);
      ExpectTrayMode(false);
      EXPECT_FALSE(IsIconic(MainDialog));
      // And in once more: the icon comes back after it was removed.
      i.go(f);
      ExpectTrayMode(true);
    }
  }
}

TEST(Tray, DoubleClickOnTheIconOfATrayStartBringsTheWindowBack) {
  MainWindowFixture f("SysTray=1\r\n");
  ExpectTrayMode(true);
  SendTrayEvent(WM_LBUTTONDBLCLK);
  ExpectTrayMode(false);
}

TEST(Tray, OtherMouseEventsOnTheIconAreIgnored) {
  const UINT events[] = {WM_MOUSEMOVE,     WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONUP,
                         WM_RBUTTONDBLCLK, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK,
                         NIN_BALLOONSHOW,  NIN_POPUPOPEN,  NIN_POPUPCLOSE, 0};
  MainWindowFixture f("SysTray=1\r\n");
  for (const UINT event : events) {
    SCOPED_TRACE("mouse message " + std::to_string(event));
    PopupWatch watch;
    SendTrayEvent(event);
    EXPECT_FALSE(watch.Seen());
    ExpectTrayMode(true);
  }
}

TEST(Tray, RightClickOnTheIconOpensTheRefreshedSettingsMenuEndingAtTheCursor) {
  MainWindowFixture f("SysTray=1\r\nContextSize=3\r\nMaxItems=25\r\nWrapLineLength=70\r\n");
  const POINT cursor{700, 560};
  ASSERT_TRUE(MoveCursorTo(cursor));
  {
    PopupWatch watch;
    SendTrayEvent(WM_RBUTTONDOWN);
    ASSERT_TRUE(watch.Seen());
    EXPECT_EQ(watch.Menu(), SettingsMenu);
    EXPECT_EQ(watch.Rect().right, cursor.x);
    EXPECT_EQ(watch.Rect().bottom, cursor.y);
    EXPECT_EQ(ItemText(watch.Items(), ID_SetContextSize), L"Set Context Size ( 3)");
    EXPECT_EQ(ItemText(watch.Items(), ID_SetReduceCount), L"Set Reduce History Item Count ( 25)");
    EXPECT_EQ(ItemText(watch.Items(), ID_SetWrapLineLength), L"Set Wrap Line Length ( 70)");
    EXPECT_EQ(ItemText(watch.Items(), ID_SystemTray), L"System Tray");
  }
  // Closed without a choice: still in the tray.
  ExpectTrayMode(true);
  // A value changed since is shown the next time the menu opens.
  Settings.MaxItems = 4;
  {
    PopupWatch watch;
    SendTrayEvent(WM_RBUTTONDOWN);
    ASSERT_TRUE(watch.Seen());
    EXPECT_EQ(ItemText(watch.Items(), ID_SetReduceCount), L"Set Reduce History Item Count ( 4)");
  }
}

TEST(Tray, ChoosingSystemTrayFromTheIconMenuBringsTheWindowBack) {
  MainWindowFixture f("SysTray=1\r\n");
  FirstEntryChooser chooser;
  SendTrayEvent(WM_RBUTTONDOWN);
  ASSERT_TRUE(chooser.Chosen());
  PumpUntil([] { return IsWindowVisible(MainDialog) != FALSE; });
  ExpectTrayMode(false);
}

TEST(Tray, ClosingRemovesTheIconAndWritesTheMode) {
  struct Case {
    const char* start;
    int switches;  // System Tray commands before closing
    const char* written;
  };
  const Case cases[] = {
      {"SysTray=1\r\n", 0, "SysTray= 1\r\n"}, {"SysTray=0\r\n", 0, "SysTray= 0\r\n"},
      {"SysTray=0\r\n", 1, "SysTray= 1\r\n"}, {"SysTray=1\r\n", 1, "SysTray= 0\r\n"},
      {"SysTray=0\r\n", 2, "SysTray= 0\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " switched " + std::to_string(c.switches));
    MainWindowFixture f(c.start);
    for (int i = 0; i < c.switches; ++i) f.Command(ID_SystemTray);
    const HWND window = MainDialog;
    const bool inTray = Settings.SysTray == 1;
    EXPECT_EQ(IconExists(window), inTray);
    {
      DestroyWatch destroy(window);
      f.Close();
      ASSERT_TRUE(destroy.Seen());
      EXPECT_EQ(destroy.IconBefore(), inTray);
      EXPECT_FALSE(destroy.IconAfter());
    }
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(IconExists(window));
    EXPECT_NE(ReadBytes(f.IniFile()).find(c.written), std::string::npos);
  }
}

TEST(Tray, AWindowMinimisedWhenItWentToTheTrayComesBackMinimised) {
  MainWindowFixture f("SysTray=0\r\n");
  ShowWindow(MainDialog, SW_MINIMIZE);
  Pump();
  ASSERT_TRUE(IsIconic(MainDialog));
  f.Command(ID_ToolTray);
  ExpectTrayMode(true);
  SendTrayEvent(WM_LBUTTONDBLCLK);
  ExpectTrayMode(false);
  EXPECT_TRUE(IsIconic(MainDialog));
}

TEST(Tray, CapturingGoesOnInTheTray) {
  MainWindowFixture f("SysTray=1\r\nAutoCapture=1\r\n");
  Settle();  // what was on the clipboard at start is in
  const int before = RecordCount();
  SetClipboardTextAsOther(L"copied while in the tray");
  ASSERT_TRUE(PumpUntil([&] { return RecordCount() == before + 1; }));
  EXPECT_EQ(RecordContent(RecordText(before + 1)), L"copied while in the tray");
  ExpectTrayMode(true);
}

// The icon's events in the order the shell sends them: the mouse's as they always acted, each
// click once; the keyboard's Enter or Space (NIN_KEYSELECT, NIN_SELECT) as the double click,
// and its Menu key (WM_CONTEXTMENU) as the right click.
TEST(Tray, TheShellsEventsOfTheMouseAndTheKeyboardActOnceEach) {
  const struct {
    const char* name;
    std::vector<UINT> events;
    bool tray;  // still in the tray mode afterwards
    int menus;
  } cases[] = {
      {"Enter or Space on the icon", {NIN_KEYSELECT}, false, 0},
      {"the keyboard's choice sent twice", {NIN_KEYSELECT, NIN_KEYSELECT}, false, 0},
      {"a select of the keyboard", {NIN_SELECT}, false, 0},
      {"a single left click", {WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT}, true, 0},
      {"a double click",
       {WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT, WM_LBUTTONDBLCLK, WM_LBUTTONUP, NIN_SELECT},
       false,
       0},
      {"the Menu key or Shift+F10 on the icon", {WM_CONTEXTMENU}, true, 1},
      {"a right click", {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU}, true, 1},
      {"a right click soon after another, a double click to the shell",
       {WM_RBUTTONDBLCLK, WM_RBUTTONUP, WM_CONTEXTMENU}, true, 1},
      {"a right click, the pointer moving", {WM_RBUTTONDOWN, WM_MOUSEMOVE, WM_RBUTTONUP,
                                              WM_MOUSEMOVE, WM_CONTEXTMENU}, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindowFixture f("SysTray=1\r\n");
    ExpectTrayMode(true);
    TrayWatch watch;
    MenuEnder ender;
    SendAsTheShell(c.events, POINT{700, 560}, watch);
    EXPECT_EQ(watch.Menus(), c.menus);
    ExpectTrayMode(c.tray);
  }
}

TEST(Tray, TheMenuKeyOnTheIconOpensTheMenuEndingAtTheIconsPoint) {
  MainWindowFixture f("SysTray=1\r\n");
  ASSERT_TRUE(MoveCursorTo(POINT{200, 150}));
  TrayWatch watch;
  PopupWatch popup;
  SendAsTheShell({WM_CONTEXTMENU}, POINT{650, 520}, watch);
  ASSERT_TRUE(popup.Seen());
  EXPECT_EQ(popup.Menu(), SettingsMenu);
  EXPECT_EQ(popup.Rect().right, 650);
  EXPECT_EQ(popup.Rect().bottom, 520);
  ExpectTrayMode(true);
}

namespace {

// When the next popup menu of this thread shows, notes whether a window of this thread is the
// foreground window, and sends the input as the keyboard and the mouse do (to the foreground
// window's thread). A menu still open after a patient time is ended and counted as late.
class InputToMenu {
 public:
  explicit InputToMenu(std::vector<INPUT> input) : input_(std::move(input)) {
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 20, Tick);
  }
  ~InputToMenu() {
    if (timer_) KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  InputToMenu(const InputToMenu&) = delete;
  InputToMenu& operator=(const InputToMenu&) = delete;
  bool Sent() const { return sent_; }
  bool OwnForeground() const { return ownForeground_; }
  bool Late() const { return late_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    InputToMenu* self = current_;
    if (!self) return;
    HWND popup = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindVisiblePopup, reinterpret_cast<LPARAM>(&popup));
    if (popup && !self->sent_) {
      self->sent_ = true;
      const HWND front = GetForegroundWindow();
      self->ownForeground_ =
          front && GetWindowThreadProcessId(front, nullptr) == GetCurrentThreadId();
      SendInput(static_cast<UINT>(self->input_.size()), self->input_.data(), sizeof(INPUT));
    } else if (popup && GetTickCount() - self->start_ > PatientMs) {
      self->late_ = true;
      EndMenu();
    }
  }
  inline static InputToMenu* current_ = nullptr;
  std::vector<INPUT> input_;
  UINT_PTR timer_ = 0;
  DWORD start_ = GetTickCount();
  bool sent_ = false, ownForeground_ = false, late_ = false;
};

INPUT KeyInput(WORD key, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = key;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return in;
}

std::vector<INPUT> Keys(std::initializer_list<WORD> keys) {
  std::vector<INPUT> input;
  for (const WORD key : keys) {
    input.push_back(KeyInput(key, false));
    input.push_back(KeyInput(key, true));
  }
  return input;
}

// A left click at a point of the primary screen.
std::vector<INPUT> ClickAt(POINT at) {
  std::vector<INPUT> input(3);
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  for (INPUT& in : input) {
    in.type = INPUT_MOUSE;
    in.mi.dx = MulDiv(at.x, 65535, w - 1);
    in.mi.dy = MulDiv(at.y, 65535, h - 1);
  }
  input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
  input[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
  return input;
}

}  // namespace

// With the window hidden, the icon's menu is the keyboard's and the mouse's as a menu of a
// window in front: Escape and a click elsewhere close it, Down and Enter choose "System Tray".
TEST(Tray, TheIconsMenuTakesTheKeysAndClosesOnEscapeOrAClickElsewhere) {
  const struct {
    const char* name;
    std::vector<INPUT> input;
    bool tray;
  } cases[] = {
      {"Escape", Keys({VK_ESCAPE}), true},
      {"a click elsewhere", ClickAt(POINT{900, 80}), true},
      {"Down and Enter", Keys({VK_DOWN, VK_RETURN}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindowFixture f("SysTray=1\r\n");
    ASSERT_TRUE(MoveCursorTo(POINT{700, 560}));
    // The user clicked the icon on the taskbar, which is in front then.
    const HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
    ASSERT_NE(taskbar, nullptr);
    SetForegroundWindow(taskbar);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == taskbar; }));
    InputToMenu input(c.input);
    SendTrayEvent(WM_RBUTTONDOWN);
    ASSERT_TRUE(input.Sent());
    EXPECT_TRUE(input.OwnForeground());
    EXPECT_FALSE(input.Late()) << "the menu did not take the input";
    if (!c.tray) PumpUntil([] { return IsWindowVisible(MainDialog) != FALSE; });
    Settle();
    ExpectTrayMode(c.tray);
    EXPECT_FALSE(IsWindowVisible(GetForegroundWindow()) && GetForegroundWindow() != MainDialog &&
                 GetWindowThreadProcessId(GetForegroundWindow(), nullptr) ==
                     GetCurrentThreadId())
        << "no window of the program's own is left in front";
  }
}
