#include "pick/pick_window.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/dpi.h"
#include "app/main_handles.h"
#include "app/trace.h"
#include "commands/export_copy.h"
#include "history/history_store.h"
#include "history/scan_parts.h"
#include "pick/pick_place.h"
#include "platform/handles.h"
#include "settings/settings_file.h"
#include "view/hidden_list.h"
#include "view/history_list.h"
#include "view/list_model.h"
#include "view/search_dialog.h"

namespace scrapkeep {

namespace {

constexpr wchar_t PickClass[] = L"ScrapkeepPick";
constexpr int FilterId = 1;
constexpr int ListId = 2;
constexpr UINT_PTR PasteTimer = 1;

// Pixels at 96 DPI, scaled to the DPI of the caret's monitor.
constexpr int WindowWidth = 420;
constexpr int WindowHeight = 260;
constexpr int Margin = 3;
constexpr int FilterHeight = 22;
// Below the caret's line by this much, so the line stays readable.
constexpr int BelowCaret = 2;

// How long a paste waits for the window it goes to to be in front again, and for the modifier
// keys to be let go (the global key's own, or the Ctrl of Ctrl+1 to Ctrl+9).
constexpr DWORD FrontLimit = 500;
constexpr DWORD KeysUpLimit = 5000;
constexpr UINT PastePoll = 10;

struct Pick {
  HWND owner = nullptr;  // never shown: a window it owns has no button on any taskbar
  HWND window = nullptr;
  HWND filter = nullptr;
  HWND list = nullptr;
  HFONT font = nullptr;
  UINT fontDpi = 0;
  SIZE laidOut{};  // the window's size that its controls were laid out for
  bool open = false;
  bool settingFilter = false;  // the filter's text set by the program: no EN_CHANGE wanted
  // The window in front when the key was pressed: the paste goes there.
  HWND target = nullptr;
  // The rows shown, newest record first, and the history they were made from.
  RowModel rows;
  std::uint64_t edits = 0;
  int selected = -1;  // row index from 0, or -1
  // A paste waiting for its window to come forward and the keys to be let go.
  HWND pasteTo = nullptr;
  DWORD pasteStart = 0;
};
Pick P;

bool OwnWindow(HWND w) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  return pid == GetCurrentProcessId();
}

// Whether the window, or the top-level window it belongs to, is the one meant.
bool InFront(HWND target) {
  const HWND front = GetForegroundWindow();
  return front && (front == target || GetAncestor(front, GA_ROOT) == target);
}

// A key down now, whatever message is being handled.
bool Down(int key) {
  return (GetAsyncKeyState(key) & 0x8000) != 0;
}

// A key down when the message being handled was sent.
bool Held(int key) {
  return (GetKeyState(key) & 0x8000) != 0;
}

// A modifier held: Shift, Alt or Win would make the Ctrl+V another chord (Ctrl+Shift+V the
// global key again), and a Ctrl let go while the V is on its way would make it a plain V.
bool ModifiersDown() {
  return Down(VK_CONTROL) || Down(VK_SHIFT) || Down(VK_MENU) || Down(VK_LWIN) || Down(VK_RWIN);
}

// A box of the program or a menu is open on this thread: its own loop is running. The search
// dialog and the pick window itself are no such box.
bool BoxOrMenuOpen() {
  return ProgramBoxOpen(SearchDialog, P.window);
}

// The caret of the window in front on the screen, or the mouse pointer where it has none.
Area CaretArea(HWND front) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  const DWORD thread = front ? GetWindowThreadProcessId(front, nullptr) : 0;
  if (thread && GetGUIThreadInfo(thread, &info) && info.hwndCaret) {
    RECT r = info.rcCaret;
    MapWindowPoints(info.hwndCaret, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right, r.bottom};
  }
  POINT p{};
  GetCursorPos(&p);
  return {p.x, p.y, p.x, p.y};
}

void MarkRow(int row, UINT state) {
  LVITEMW item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = state;
  SendMessageW(P.list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// Selects one row, the one selected before cleared first: the list then visits no other row.
void SelectRow(int row) {
  const int count = static_cast<int>(P.rows.RowCount());
  if (count == 0) {
    P.selected = -1;
    return;
  }
  row = std::clamp(row, 0, count - 1);
  if (P.selected >= 0 && P.selected != row && P.selected < count) MarkRow(P.selected, 0);
  MarkRow(row, LVIS_SELECTED | LVIS_FOCUSED);
  P.selected = row;
  SendMessageW(P.list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

// The rows anew for the filter's text: every record, or those that hold the text as the search
// finds them; the newest is selected. The list is hidden from drawing meanwhile (while the
// scan's threads read the history), so that its new count, selection and place are drawn once,
// when the thread next paints, and not its scroll bar twice at once for the count.
void Refilter() {
  ListOptions options;
  options.recentOnTop = true;
  const std::wstring typed = WindowTextOf(P.filter);
  if (P.selected >= 0 && static_cast<std::size_t>(P.selected) < P.rows.RowCount())
    MarkRow(P.selected, 0);
  P.selected = -1;
  std::optional<HiddenList> hidden;
  if (typed.empty()) {
    hidden.emplace(P.list);
    P.rows.Build(History, options);
  } else {
    const WhileScanning hide([&] { hidden.emplace(P.list); });
    const std::vector<std::uint32_t> matches =
        RecordsHolding(typed, Settings.CaseSensitive != 0);
    P.rows.Build(History, options, &matches);
  }
  P.edits = History.Edits();
  SendMessageW(P.list, LVM_SETITEMCOUNT, P.rows.RowCount(), LVSICF_NOSCROLL);
  SelectRow(0);
}

void SetFilterText(const wchar_t* text) {
  P.settingFilter = true;
  SetWindowTextW(P.filter, text);
  P.settingFilter = false;
}

void Hide() {
  P.open = false;
  ShowWindow(P.window, SW_HIDE);
}

void SendCtrlV() {
  INPUT in[4] = {};
  UINT n = 0;
  const auto key = [&](WORD vk, bool up) {
    in[n].type = INPUT_KEYBOARD;
    in[n].ki.wVk = vk;
    in[n].ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in[n].ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    ++n;
  };
  key(VK_CONTROL, false);
  key('V', false);
  key('V', true);
  key(VK_CONTROL, true);
  SendInput(n, in, sizeof(INPUT));
}

void EndPaste() {
  P.pasteTo = nullptr;
  if (P.window) KillTimer(P.window, PasteTimer);
}

// Sends Ctrl+V once the window is in front and no modifier is held; waits a moment
// here for the window (the platform has none in front for a few ms after the switch), and
// otherwise looks again on the timer until the limits.
void TryPaste() {
  const HWND to = P.pasteTo;
  if (!to) return;
  if (!IsWindow(to)) {
    EndPaste();
    return;
  }
  const DWORD waitStart = GetTickCount();
  while (!InFront(to) && GetTickCount() - waitStart < 50) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_SENDMESSAGE);
    MSG m;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  const DWORD waited = GetTickCount() - P.pasteStart;
  if (InFront(to) && !ModifiersDown()) {
    EndPaste();
    SendCtrlV();
    return;
  }
  // Another window came forward meanwhile, or the keys stay held: the text stays on the
  // clipboard, to paste by hand.
  if ((!InFront(to) && waited >= FrontLimit) || waited >= KeysUpLimit) {
    EndPaste();
    return;
  }
  SetTimer(P.window, PasteTimer, PastePoll, nullptr);
}

// Back to the window that was in front when the key was pressed, where it still exists.
void BringTargetBack() {
  if (P.target && IsWindow(P.target)) SetForegroundWindow(P.target);
}

void Close() {
  if (!P.open) return;
  BringTargetBack();
  Hide();
}

// The chosen row's record on the clipboard, the window closed, and with paste the record sent
// to the window that was in front: not to one of the program's own (its Ctrl+V would capture
// the text again), nor to one that is gone.
void PickRow(int row, bool paste) {
  if (row < 0 || static_cast<std::size_t>(row) >= P.rows.RowCount()) {
    MessageBeep(0);
    return;
  }
  // Rows made before an edit of the history may stand for other records now.
  if (History.Edits() != P.edits) {
    Refilter();
    MessageBeep(0);
    return;
  }
  const int record = P.rows.At(static_cast<std::size_t>(row)).record;
  if (Settings.Debug != 0) CPRINT(paste ? "PICKRECORD PASTE" : "PICKRECORD COPY");
  PutRecordOnClipboard(record);
  const HWND to = P.target;
  Close();
  if (!paste || !to || !IsWindow(to) || OwnWindow(to)) return;
  P.pasteTo = to;
  P.pasteStart = GetTickCount();
  TryPaste();
}

int RowAt(POINT p) {
  LVHITTESTINFO hit{};
  hit.pt = p;
  const auto row = SendMessageW(P.list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  return hit.flags & LVHT_ONITEM ? static_cast<int>(row) : -1;
}

// A click selects its row and a double click picks it; the focus stays in the filter. The
// list's own handling of a click is left out: it visits every row of an owner-data list.
LRESULT CALLBACK ListClicks(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                            DWORD_PTR) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const int row = RowAt({PointX(lParam), PointY(lParam)});
      SetFocus(P.filter);
      if (row < 0) return 0;
      if (message == WM_LBUTTONDBLCLK)
        PickRow(row, true);
      else
        SelectRow(row);
      return 0;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_RBUTTONUP:
      return 0;
    case WM_NCDESTROY:
      RemoveWindowSubclass(list, ListClicks, 0);
      break;
    default:
      break;
  }
  return DefSubclassProc(list, message, wParam, lParam);
}

void FillDisplayInfo(NMLVDISPINFOW& info) {
  LVITEMW& item = info.item;
  if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
  std::wstring text;
  if (item.iItem >= 0 && static_cast<std::size_t>(item.iItem) < P.rows.RowCount()) {
    const int record = P.rows.At(static_cast<std::size_t>(item.iItem)).record;
    if (record <= RecordCount()) text = CellTextOfRecordRow(record, 2);
  }
  const auto room = static_cast<std::size_t>(item.cchTextMax) - 1;
  if (text.size() > room) text.resize(room);
  std::copy(text.begin(), text.end(), item.pszText);
  item.pszText[text.size()] = L'\0';
}

LRESULT CALLBACK PickProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == FilterId && HIWORD(wParam) == EN_CHANGE && !P.settingFilter &&
          P.open)
        Refilter();
      return 0;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header->idFrom == ListId && header->code == LVN_GETDISPINFOW)
        FillDisplayInfo(*reinterpret_cast<NMLVDISPINFOW*>(header));
      return 0;
    }
    case WM_ACTIVATE:
      // A click outside, or another window brought forward, closes it.
      if (LOWORD(wParam) == WA_INACTIVE && P.open) Hide();
      return 0;
    case WM_MOUSEWHEEL:
      // The wheel reaches the filter, which has the focus: the list scrolls.
      return SendMessageW(P.list, WM_MOUSEWHEEL, wParam, lParam);
    case WM_TIMER:
      if (wParam == PasteTimer) {
        KillTimer(window, PasteTimer);
        TryPaste();
      }
      return 0;
    case WM_CLOSE:
      Close();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterPickClass() {
  static bool registered = false;
  if (registered) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = PickProc;
  wc.hInstance = Instance();
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = PickClass;
  registered = RegisterClassExW(&wc) != 0;
  return registered;
}

bool CreatePickWindow() {
  if (P.window && IsWindow(P.window)) return true;
  if (!RegisterPickClass()) return false;
  // Topmost, not in the taskbar, owned by a window of its own that is never shown (not by the
  // main window, so that a minimised or hidden main window does not hide it): a tool window
  // alone still has a button on some taskbars (Wine's).
  if (!P.owner || !IsWindow(P.owner))
    P.owner = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, Instance(), nullptr);
  P.window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, PickClass, L"Scrapkeep Pick",
                             WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, 0, 0, WindowWidth,
                             WindowHeight, P.owner, nullptr, Instance(), nullptr);
  if (!P.window) return false;
  P.filter = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, 0, 0,
                             10, 10, P.window,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(FilterId)), Instance(),
                             nullptr);
  P.list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                           WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER |
                               LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA,
                           0, 0, 10, 10, P.window,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(ListId)), Instance(),
                           nullptr);
  SendMessageW(P.list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
               LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  LVCOLUMNW col{};
  col.mask = LVCF_WIDTH;
  col.cx = 100;
  SendMessageW(P.list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
  SetWindowSubclass(P.list, ListClicks, 0, 0);
  P.rows.Clear();
  P.selected = -1;
  // New controls: their font and layout are given at the first opening.
  P.fontDpi = 0;
  P.laidOut = SIZE{};
  return true;
}

// Sizes the window and its controls for the DPI of the caret's monitor (where the size changed)
// and returns the window's place at the caret.
Area Lay(const Area& caret) {
  const HMONITOR monitor = MonitorFromPoint({caret.left, caret.bottom}, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(monitor, &info);
  const UINT dpi = MonitorDpi(monitor);
  if (!P.font || P.fontDpi != dpi) {
    const HFONT font = CreateDialogFont(dpi);
    SendMessageW(P.filter, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(P.list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (P.font) DeleteObject(P.font);
    P.font = font;
    P.fontDpi = dpi;
  }
  const RECT& w = info.rcWork;
  const Area caretBelow{caret.left, caret.top, caret.right, caret.bottom + Scale(BelowCaret, dpi)};
  const Area place = PickWindowPlace(caretBelow, Scale(WindowWidth, dpi),
                                     Scale(WindowHeight, dpi), {w.left, w.top, w.right, w.bottom});
  const SIZE size{place.right - place.left, place.bottom - place.top};
  if (size.cx == P.laidOut.cx && size.cy == P.laidOut.cy) return place;
  P.laidOut = size;
  SetWindowPos(P.window, nullptr, 0, 0, size.cx, size.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client{};
  GetClientRect(P.window, &client);
  const int m = Scale(Margin, dpi);
  const int filterHeight = Scale(FilterHeight, dpi);
  const int width = client.right - 2 * m;
  MoveWindow(P.filter, m, m, width, filterHeight, FALSE);
  const int listTop = 2 * m + filterHeight;
  MoveWindow(P.list, m, listTop, width, std::max<int>(client.bottom - listTop - m, 0), FALSE);
  RECT listClient{};
  GetClientRect(P.list, &listClient);
  SendMessageW(P.list, LVM_SETCOLUMNWIDTH, 0,
               std::max<LONG>(listClient.right - GetSystemMetrics(SM_CXVSCROLL), 20));
  return place;
}

void Open() {
  const HWND front = GetForegroundWindow();
  if (!CreatePickWindow()) return;
  EndPaste();
  P.target = front ? GetAncestor(front, GA_ROOT) : nullptr;
  const Area place = Lay(CaretArea(front));
  PrepareSearch(History);
  SetFilterText(L"");
  P.open = true;
  Refilter();
  // Placed and shown in one step, with its rows.
  SetWindowPos(P.window, HWND_TOPMOST, place.left, place.top, place.right - place.left,
               place.bottom - place.top, SWP_SHOWWINDOW);
  SetForegroundWindow(P.window);
  SetFocus(P.filter);
}

// The keys of the filter, by virtual-key code; false for a key the filter types.
bool OnKey(WPARAM key) {
  const bool ctrl = Held(VK_CONTROL);
  const bool alt = Held(VK_MENU);
  const int page = std::max<int>(static_cast<int>(SendMessageW(P.list, LVM_GETCOUNTPERPAGE, 0, 0)), 1);
  const int last = static_cast<int>(P.rows.RowCount()) - 1;
  switch (key) {
    case VK_UP:
      SelectRow(P.selected - 1);
      return true;
    case VK_DOWN:
      SelectRow(P.selected + 1);
      return true;
    case VK_PRIOR:
      SelectRow(P.selected - page);
      return true;
    case VK_NEXT:
      SelectRow(P.selected + page);
      return true;
    case VK_HOME:
      SelectRow(0);
      return true;
    case VK_END:
      SelectRow(last);
      return true;
    case VK_RETURN:
      PickRow(P.selected, !Held(VK_SHIFT));
      return true;
    case VK_ESCAPE:
      Close();
      return true;
    default:
      break;
  }
  if (ctrl && !alt && key >= '1' && key <= '9') {
    PickRow(static_cast<int>(key - '1'), true);
    return true;
  }
  if (ctrl && !alt && key >= VK_NUMPAD1 && key <= VK_NUMPAD9) {
    PickRow(static_cast<int>(key - VK_NUMPAD1), true);
    return true;
  }
  return false;
}

}  // namespace

void PreparePickWindow() {
  CreatePickWindow();
}

void OnPickHotkey() {
  if (P.open) {
    Close();
    return;
  }
  if (BoxOrMenuOpen()) return;
  Open();
}

PickMessage PickPreTranslate(const MSG& msg) {
  if (!P.window || !msg.hwnd || (msg.hwnd != P.window && !IsChild(P.window, msg.hwnd)))
    return PickMessage::NotItsOwn;
  if (msg.message == WM_KEYDOWN && P.open && OnKey(msg.wParam)) return PickMessage::Done;
  // The characters of the keys taken above: an edit would beep at them.
  if (msg.message == WM_CHAR && (msg.wParam == L'\r' || msg.wParam == L'\n' ||
                                 msg.wParam == 0x1B))
    return PickMessage::Done;
  return PickMessage::Dispatch;
}

HWND PickWindow() {
  return P.window;
}

bool PickWindowOpen() {
  return P.open;
}

void DestroyPickWindow() {
  EndPaste();
  if (P.window && IsWindow(P.window)) DestroyWindow(P.window);
  if (P.owner && IsWindow(P.owner)) DestroyWindow(P.owner);
  if (P.font) DeleteObject(P.font);
  P = Pick{};
}

}  // namespace scrapkeep
