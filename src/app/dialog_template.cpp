/*
 * Builds a dialog template in memory as a run of 16-bit words: the header, the optional font, then
 * the items, each padded to a DWORD boundary. The order of the Put calls is the binary layout
 * itself, so none may be moved or dropped.
 */
#include "app/dialog_template.h"

namespace scrapkeep {

DialogTemplate::DialogTemplate(DWORD style, DWORD exStyle, short x, short y, short cx, short cy,
                               const std::wstring& title, const std::wstring& fontName,
                               WORD pointSize, const std::vector<DialogItem>& items) {
  // The flag must be set before style is written, since it tells the dialog manager that a point
  // size and font name follow the title.
  if (!fontName.empty()) style |= DS_SETFONT;
  Put(style);
  Put(exStyle);
  Put(static_cast<WORD>(items.size()));
  Put(static_cast<WORD>(x));
  Put(static_cast<WORD>(y));
  Put(static_cast<WORD>(cx));
  Put(static_cast<WORD>(cy));
  Put(WORD{0});  // no menu
  Put(WORD{0});  // the standard dialog class
  PutText(title);
  if (!fontName.empty()) {
    Put(pointSize);
    PutText(fontName);
  }
  for (const DialogItem& item : items) {
    Align();
    Put(item.style);
    Put(item.exStyle);
    Put(static_cast<WORD>(item.x));
    Put(static_cast<WORD>(item.y));
    Put(static_cast<WORD>(item.cx));
    Put(static_cast<WORD>(item.cy));
    Put(item.id);
    // This marks the next word as a predefined class atom instead of a class name string.
    Put(WORD{0xFFFF});
    Put(item.classAtom);
    PutText(item.text);
    Put(WORD{0});  // no creation data
  }
}

void DialogTemplate::Align() {
  // Items start on DWORD boundaries; the vector's storage is DWORD-aligned itself.
  if (words_.size() % 2) words_.push_back(0);
}

void DialogTemplate::PutText(const std::wstring& s) {
  for (wchar_t c : s) words_.push_back(static_cast<WORD>(c));
  words_.push_back(0);
}

}  // namespace scrapkeep
