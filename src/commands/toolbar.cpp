#include "commands/toolbar.h"

#include <cstdint>
#include <string>

#include "app/control_ids.h"
#include "app/dpi.h"
#include "app/main_handles.h"
#include "app/trace.h"
#include "commands/command_ids.h"
#include "commands/toolbar_keys.h"
#include "platform/handles.h"
#include "settings/settings_file.h"

namespace scrapkeep {

HWND Toolbar = nullptr;
HIMAGELIST ToolbarImages = nullptr;

namespace {

// At 96 DPI; the images and separators are scaled to the main window's DPI.
constexpr int IconSize = 24;
constexpr int SeparatorWidth = 14;

// Loaded in this order, so a name's position is its image number.
const wchar_t* const IconNames[] = {
    L"xopen",     L"xclear", L"xpaste",  L"xtray", L"xautocapture", L"xcontext",
    L"xsettings", L"xhelp",  L"xdelete", L"xcopy", L"xsearch",      L"xreload",
};

enum Image : int {
  ImageOpen,
  ImageClear,
  ImagePaste,
  ImageTray,
  ImageAutoCapture,
  ImageContext,
  ImageSettings,
  ImageHelp,
  ImageDelete,
  ImageCopy,
  ImageSearch,
  ImageReload,
};

struct ToolButton {
  const wchar_t* label;
  int id;
  int image;
  BYTE style;  // BTNS_AUTOSIZE is added to every button
  bool separatorAfter;
};

const ToolButton Buttons[] = {
    {L"Tray", ID_ToolTray, ImageTray, BTNS_BUTTON, true},
    {L"Open", ID_ToolOpen, ImageOpen, BTNS_BUTTON, false},
    {L"Clear", ID_ToolClear, ImageClear, BTNS_BUTTON, true},
    {L"Copy", ID_ToolCopy, ImageCopy, BTNS_BUTTON, false},
    {L"Paste", ID_ToolPaste, ImagePaste, BTNS_BUTTON, true},
    {L"Delete", ID_ToolDelete, ImageDelete, BTNS_BUTTON, true},
    {L"AutoCapture", ID_ToolAutoCapture, ImageAutoCapture, BTNS_CHECK, false},
    {L"Context", ID_ToolContext, ImageContext, BTNS_CHECK, true},
    {L"Search", ID_ToolSearch, ImageSearch, BTNS_BUTTON, false},
    {L"Reload", ID_ToolReload, ImageReload, BTNS_BUTTON, true},
    {L"Settings", ID_ToolSettings, ImageSettings, BTNS_DROPDOWN, true},
    {L"Help", ID_ToolHelp, ImageHelp, BTNS_BUTTON, false},
};

struct ToolTip {
  int id;
  const wchar_t* text;        // the text, or the one while the option is off
  const wchar_t* textWhenOn;  // nullptr when the text does not depend on an option
  std::int32_t SettingsRecord::*option;
};

const ToolTip ToolTips[] = {
    {ID_ToolTray, L"Send Scrapkeep to System Tray", nullptr, nullptr},
    {ID_ToolOpen, L"Open Copy of History File", nullptr, nullptr},
    {ID_ToolPaste, L"Place Clipboard Content into History File", nullptr, nullptr},
    {ID_ToolClear, L"Clear History File", nullptr, nullptr},
    {ID_ToolCopy, L"Copy Selected History Item to Clipboard",
     L"Copy Checked History Item(s) to Clipboard", &SettingsRecord::ShowCheckBoxes},
    {ID_ToolDelete, L"Delete Selected History Item", L"Delete Checked History Item(s)",
     &SettingsRecord::ShowCheckBoxes},
    {ID_ToolAutoCapture, L"AutoCapture Clipboard Changes to History Files", nullptr, nullptr},
    {ID_ToolContext, L"Show Context Lines", nullptr, nullptr},
    {ID_ToolSettings, L"Show Most Recent History Item at Top of List",
     L"Show Most Recent History Item at Bottom of List", &SettingsRecord::RecentOnTop},
    {ID_ToolSearch, L"Search History Items", nullptr, nullptr},
    {ID_ToolReload, L"Restore All History Items (Use After a Search)", nullptr, nullptr},
    {ID_ToolHelp, L"Open OnLine Help", nullptr, nullptr},
};

void Autosize() {
  SendMessageW(Toolbar, TB_AUTOSIZE, 0, 0);
}

void AddEntry(const wchar_t* label, const TBBUTTON& entry) {
  TBBUTTON button = entry;
  if (label && *label) {
    // The pool takes a list of strings ended by an empty one.
    std::wstring pool = label;
    pool.push_back(L'\0');
    button.iString =
        SendMessageW(Toolbar, TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(pool.c_str()));
  }
  SendMessageW(Toolbar, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
}

// The icons at the image size of the DPI: the resources hold them at several sizes, and the
// nearest one is scaled where none matches. Each goes in by its image and mask, the icon's own
// bitmaps (24-bit, no alpha): ImageList_AddIcon draws the icon into the list instead, about 2 ms
// an icon under Wine, a tenth of the start.
HIMAGELIST MakeToolbarImages(UINT dpi) {
  const int size = Scale(IconSize, dpi);
  HIMAGELIST images = ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 20, 1);
  for (const wchar_t* name : IconNames) {
    // The image list keeps copies of the icon's bitmaps.
    const IconHandle icon(
        static_cast<HICON>(LoadImageW(Instance(), name, IMAGE_ICON, size, size, 0)));
    ICONINFO info{};
    if (icon.Get() && GetIconInfo(icon.Get(), &info)) {
      ImageList_Add(images, info.hbmColor, info.hbmMask);
      if (info.hbmColor) DeleteObject(info.hbmColor);
      if (info.hbmMask) DeleteObject(info.hbmMask);
    } else {
      ImageList_AddIcon(images, icon.Get());
    }
  }
  return images;
}

}  // namespace

void CreateToolbar() {
  Trace("CREATETOOLBAR");
  ToolbarImages = MakeToolbarImages(MainDpi());

  Toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                            WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS, 0, 0, 0, 0,
                            MainDialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_Toolbar)),
                            Instance(), nullptr);
  SendMessageW(Toolbar, WM_SETFONT, SendMessageW(MainDialog, WM_GETFONT, 0, 0), FALSE);
  // The 32-bit TBBUTTON is the standard 20 bytes.
  SendMessageW(Toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageW(Toolbar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
  SendMessageW(Toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(ToolbarImages));
  Autosize();

  for (const ToolButton& b : Buttons) {
    TBBUTTON button{};
    button.iBitmap = b.image;
    button.idCommand = b.id;
    button.fsState = TBSTATE_ENABLED;
    button.fsStyle = static_cast<BYTE>(b.style | BTNS_AUTOSIZE);
    AddEntry(b.label, button);
    if (b.separatorAfter) {
      TBBUTTON separator{};
      separator.iBitmap = MainScale(SeparatorWidth);
      separator.fsState = TBSTATE_ENABLED;
      separator.fsStyle = BTNS_SEP;
      AddEntry(nullptr, separator);
    }
  }
  // Sized once for all its buttons: under Wine each TB_AUTOSIZE moves the toolbar and lays it
  // out again, about half a millisecond a time at the start.
  Autosize();
  PrepareToolbarKeys();
}

void ScaleToolbar(HFONT font) {
  if (!Toolbar) return;
  HIMAGELIST old = ToolbarImages;
  ToolbarImages = MakeToolbarImages(MainDpi());
  SendMessageW(Toolbar, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendMessageW(Toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(ToolbarImages));
  if (old) ImageList_Destroy(old);
  // The separators take their width at the new DPI; the buttons are measured again for the new
  // images and font.
  const int count = static_cast<int>(SendMessageW(Toolbar, TB_BUTTONCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    TBBUTTON button{};
    SendMessageW(Toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button));
    if (!(button.fsStyle & BTNS_SEP)) continue;
    TBBUTTONINFOW info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_BYINDEX | TBIF_SIZE;
    info.cx = static_cast<WORD>(MainScale(SeparatorWidth));
    SendMessageW(Toolbar, TB_SETBUTTONINFOW, i, reinterpret_cast<LPARAM>(&info));
  }
  Autosize();
  RedrawWindow(Toolbar, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
}

std::wstring ToolTipText(int id) {
  Trace("TOOLTIPTEXT");
  for (const ToolTip& tip : ToolTips) {
    if (tip.id != id) continue;
    if (tip.option && Settings.*tip.option == 1) return tip.textWhenOn;
    return tip.text;
  }
  return {};
}

}  // namespace scrapkeep
