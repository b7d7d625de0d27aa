#include "commands/toolbar.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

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

// The values have to follow IconNames entry by entry: ImageHelp is 7 because xhelp is the eighth
// name. An icon inserted in one list alone would give the buttons after it the wrong pictures.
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

// The order here is the order on the bar from left to right; it is independent of the ids and of
// the image numbers.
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
  // A pointer to member names the setting without reading it, so the constant table can serve
  // while the value changes. An entry that sets it must also have textWhenOn, which is returned
  // without a null check.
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

// The icons at the image size of the DPI: the resources hold them at several sizes, and the
// nearest one is scaled where none matches. Each goes in by its image and mask, the icon's own
// bitmaps (24-bit, no alpha): ImageList_AddIcon draws the icon into the list instead, about 2 ms
// an icon under Wine, a tenth of the start.
HIMAGELIST MakeToolbarImagesFromIcons(UINT dpi) {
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

std::size_t RowBytes(int width, int bits) {
  return static_cast<std::size_t>((width * bits + 31) / 32) * 4;
}

// The image of the named icon that is exactly size pixels wide and high, as the icon resource
// holds it: its header, then the 24-bit image and the 1-bit mask, rows bottom-up, each of whole
// 32-bit words. nullptr when the icon has no such image.
const BITMAPINFOHEADER* IconImageOfSize(const wchar_t* name, int size) {
  const HINSTANCE module = Instance();
  const HRSRC group = FindResourceW(module, name, RT_GROUP_ICON);
  auto* directory = group ? static_cast<BYTE*>(LockResource(LoadResource(module, group))) : nullptr;
  if (!directory) return nullptr;
  const int id = LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR);
  const HRSRC image = id ? FindResourceW(module, MAKEINTRESOURCEW(id), RT_ICON) : nullptr;
  if (!image) return nullptr;
  const std::size_t bytes = SizeofResource(module, image);
  const auto* header =
      static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, image)));
  if (!header || bytes < sizeof(BITMAPINFOHEADER) || header->biSize != sizeof(BITMAPINFOHEADER) ||
      header->biWidth != size || header->biHeight != 2 * size || header->biPlanes != 1 ||
      header->biBitCount != 24 || header->biCompression != BI_RGB || header->biClrUsed != 0)
    return nullptr;
  const std::size_t rows = static_cast<std::size_t>(size);
  if (bytes < sizeof(BITMAPINFOHEADER) + rows * (RowBytes(size, 24) + RowBytes(size, 1)))
    return nullptr;
  return header;
}

// The same image list made in one strip: where every icon holds an image of the size, their
// images and masks are copied side by side into one bitmap each, which the list takes in one
// call (about 1 ms, where loading the twelve icons took about 12 ms under Wine); the pixels are
// those of the icons' own bitmaps. nullptr where an icon has no image of the size.
HIMAGELIST MakeToolbarImagesInOneStrip(UINT dpi) {
  const int size = Scale(IconSize, dpi);
  constexpr int count = static_cast<int>(std::size(IconNames));
  const BITMAPINFOHEADER* icons[count] = {};
  for (int k = 0; k < count; ++k) {
    icons[k] = IconImageOfSize(IconNames[k], size);
    if (!icons[k]) return nullptr;
  }
  const int width = size * count;
  BITMAPINFO strip{};
  strip.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  strip.bmiHeader.biWidth = width;
  strip.bmiHeader.biHeight = size;  // bottom-up, as the icons' rows
  strip.bmiHeader.biPlanes = 1;
  strip.bmiHeader.biBitCount = 24;
  strip.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const GdiObject<HBITMAP> colors(
      CreateDIBSection(nullptr, &strip, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!colors.Valid() || !bits) return nullptr;
  // The mask as a monochrome bitmap: rows top-down, each of whole 16-bit words.
  const std::size_t maskRow = static_cast<std::size_t>((width + 15) / 16) * 2;
  std::vector<BYTE> mask(maskRow * static_cast<std::size_t>(size), 0);
  const std::size_t colorRow = RowBytes(size, 24);
  const std::size_t iconMaskRow = RowBytes(size, 1);
  const std::size_t stripRow = RowBytes(width, 24);
  for (int k = 0; k < count; ++k) {
    const BYTE* color = reinterpret_cast<const BYTE*>(icons[k] + 1);
    const BYTE* andMask = color + colorRow * static_cast<std::size_t>(size);
    for (int y = 0; y < size; ++y) {
      std::memcpy(static_cast<BYTE*>(bits) + y * stripRow + static_cast<std::size_t>(k * size) * 3,
                  color + y * colorRow, static_cast<std::size_t>(size) * 3);
      BYTE* to = mask.data() + static_cast<std::size_t>(size - 1 - y) * maskRow;
      const BYTE* from = andMask + y * iconMaskRow;
      for (int x = 0; x < size; ++x) {
        if (from[x / 8] & (0x80 >> (x % 8))) {
          const int at = k * size + x;
          to[at / 8] = static_cast<BYTE>(to[at / 8] | (0x80 >> (at % 8)));
        }
      }
    }
  }
  const GdiObject<HBITMAP> masks(CreateBitmap(width, size, 1, 1, mask.data()));
  if (!masks.Valid()) return nullptr;
  HIMAGELIST images = ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 20, 1);
  if (images && ImageList_Add(images, colors.Get(), masks.Get()) == 0 &&
      ImageList_GetImageCount(images) == count)
    return images;
  if (images) ImageList_Destroy(images);
  return nullptr;
}

HIMAGELIST MakeToolbarImages(UINT dpi) {
  if (HIMAGELIST images = MakeToolbarImagesInOneStrip(dpi)) return images;
  return MakeToolbarImagesFromIcons(dpi);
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

  // Every label in one pool and every entry in one call: under Wine the toolbar lays itself
  // out again after each call, about a quarter of a millisecond a time at the start.
  std::wstring pool;
  for (const ToolButton& b : Buttons) {
    pool += b.label;
    pool.push_back(L'\0');
  }
  pool.push_back(L'\0');
  const INT_PTR firstLabel =
      SendMessageW(Toolbar, TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(pool.c_str()));
  std::vector<TBBUTTON> entries;
  INT_PTR label = firstLabel;
  for (const ToolButton& b : Buttons) {
    TBBUTTON button{};
    button.iBitmap = b.image;
    button.idCommand = b.id;
    button.fsState = TBSTATE_ENABLED;
    button.fsStyle = static_cast<BYTE>(b.style | BTNS_AUTOSIZE);
    button.iString = label++;
    entries.push_back(button);
    if (b.separatorAfter) {
      TBBUTTON separator{};
      separator.iBitmap = MainScale(SeparatorWidth);
      separator.fsState = TBSTATE_ENABLED;
      separator.fsStyle = BTNS_SEP;
      entries.push_back(separator);
    }
  }
  SendMessageW(Toolbar, TB_ADDBUTTONSW, entries.size(), reinterpret_cast<LPARAM>(entries.data()));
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
    // Only the value 1 selects the second text; another non-zero value counts as off. With
    // ShowCheckBoxes at 1, ID_ToolCopy gives the "Checked" wording, and at 0 the "Selected" one.
    if (tip.option && Settings.*tip.option == 1) return tip.textWhenOn;
    return tip.text;
  }
  return {};
}

}  // namespace scrapkeep
