// Texts of several scripts, for the tests of a history kept in UTF-8 (CodePage=65001).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win.h"

namespace testsupport {

struct ScriptText {
  const char* name;
  std::wstring text;
};

// One line each: the list shows a line whole in its Content column.
inline const std::vector<ScriptText>& ScriptTexts() {
  static const std::vector<ScriptText> texts = {
      {"Cyrillic", L"\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440"},
      {"Greek", L"\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 \u03ba\u03cc\u03c3\u03bc\u03b5"},
      {"Cjk", L"\u4e2d\u6587\u5b57\u7b26 \u65e5\u672c\u8a9e"},
      {"Emoji", L"smile \U0001F600 and \U0001F680"},
      {"Mixed", L"caf\u00e9 \u03a9mega \u4e2d \U0001F600 \u0416 ok"},
  };
  return texts;
}

inline std::string Utf8(std::wstring_view text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

}  // namespace testsupport
