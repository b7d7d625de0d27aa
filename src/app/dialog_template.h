// In-memory dialog templates: the program's windows have no dialog resources.
#pragma once

#include <string>
#include <vector>

#include "platform/win.h"

namespace scrapkeep {

struct DialogItem {
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  WORD id = 0;
  WORD classAtom = 0;  // 0x0080 button, 0x0081 edit, 0x0082 static
  std::wstring text;
};

// A DLGTEMPLATE with its items, aligned as the dialog manager expects. With a non-empty font
// name DS_SETFONT is added to the style.
class DialogTemplate {
 public:
  DialogTemplate(DWORD style, DWORD exStyle, short x, short y, short cx, short cy,
                 const std::wstring& title, const std::wstring& fontName, WORD pointSize,
                 const std::vector<DialogItem>& items = {});
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Align();
  void Put(WORD w) { words_.push_back(w); }
  void Put(DWORD d) {
    words_.push_back(LOWORD(d));
    words_.push_back(HIWORD(d));
  }
  void PutText(const std::wstring& s);
  std::vector<WORD> words_;
};

}  // namespace scrapkeep
