#include "settings/settings_model.h"

#include "settings/numbers.h"

namespace scrapkeep {

namespace {

using S = SettingsRecord;

SettingKey Window(const wchar_t* name, const wchar_t* def) {
  return {name, KeyKind::Window, DefaultKind::Fixed, def, nullptr, nullptr, nullptr, true, nullptr};
}
// The two Text overloads differ in the array size within the field's type. &S::FontName selects
// this one and &S::HistoryFile the one for paths, so changing a field's size to the other constant
// also changes its kind.
SettingKey Text(const wchar_t* name, DefaultKind dk, const wchar_t* def,
                wchar_t (S::*field)[SettingTextSize]) {
  return {name, KeyKind::Text, dk, def, field, nullptr, nullptr, true, nullptr};
}
// A file name: a text of the platform's longest path.
SettingKey Text(const wchar_t* name, DefaultKind dk, const wchar_t* def,
                wchar_t (S::*field)[PathSettingSize]) {
  return {name, KeyKind::Path, dk, def, nullptr, nullptr, nullptr, true, field};
}
SettingKey Number(const wchar_t* name, const wchar_t* def, std::int32_t S::*field,
                  bool written = true) {
  return {name,    KeyKind::Number, DefaultKind::Fixed, def, nullptr, field, nullptr,
          written, nullptr};
}
// A flag is stored just like a number and is not narrowed to 0 or 1: a file value of 7 stays 7.
SettingKey Flag(const wchar_t* name, const wchar_t* def, std::int32_t S::*field) {
  return {name, KeyKind::Flag, DefaultKind::Fixed, def, nullptr, field, nullptr, true, nullptr};
}

}  // namespace

const std::vector<SettingKey>& SettingKeys() {
  static const std::vector<SettingKey> keys = {
      Window(L"Left", L"400"),
      Window(L"Top", L"400"),
      Window(L"Width", L"620"),
      Window(L"Height", L"250"),
      Text(L"HistoryFile", DefaultKind::InFolder, L"history.txt", &S::HistoryFile),
      Text(L"LastDateTime", DefaultKind::Clock, L"", &S::LastDateTime),
      Text(L"ExportFile", DefaultKind::InFolder, L"history_item.txt", &S::ExportFile),
      Text(L"FontName", DefaultKind::Fixed, L"MS Sans Serif", &S::FontName),
      Text(L"SearchTerm", DefaultKind::Fixed, L"", &S::SearchTerm),
      Flag(L"CaseSensitive", L"0", &S::CaseSensitive),
      Number(L"LastSelected", L"1", &S::LastSelected),
      Number(L"MiniX", L"170", &S::MiniX, false),
      Number(L"MiniY", L"70", &S::MiniY, false),
      Number(L"BackupCount", L"10", &S::BackupCount),
      Flag(L"SysTray", L"0", &S::SysTray),
      Flag(L"AutoCapture", L"1", &S::AutoCapture),
      Flag(L"AppOnTop", L"0", &S::AppOnTop),
      Flag(L"Ask", L"1", &S::Ask),
      Flag(L"RecentOnTop", L"0", &S::RecentOnTop),
      Number(L"MinTextLength", L"0", &S::MinTextLength),
      Number(L"ContextSize", L"5", &S::ContextSize),
      Flag(L"ShowContext", L"0", &S::ShowContext),
      Flag(L"TextWrap", L"0", &S::TextWrap),
      Number(L"MaxItems", L"10", &S::MaxItems),
      Number(L"OldW", L"620", &S::OldW),
      Number(L"OldH", L"250", &S::OldH),
      Number(L"WrapLineLength", L"80", &S::WrapLineLength),
      Number(L"FontSize", L"8", &S::FontSize),
      Number(L"FontAttr", L"0", &S::FontAttr),
      Flag(L"ShowCheckBoxes", L"0", &S::ShowCheckBoxes),
      {L"Debug", KeyKind::Unsigned, DefaultKind::Fixed, L"0", nullptr, nullptr, &S::Debug, true,
       nullptr},
      Number(L"CodePage", L"0", &S::CodePage),
      {L"IgnorePrograms", KeyKind::LongText, DefaultKind::Fixed, L"", nullptr, nullptr, nullptr,
       true, &S::IgnorePrograms},
      Text(L"PickHotkey", DefaultKind::Fixed, L"", &S::PickHotkey),
  };
  return keys;
}

std::wstring DefaultValue(const SettingKey& key, std::wstring_view exeFolder,
                          std::wstring_view nowStamp) {
  switch (key.defaultKind) {
    case DefaultKind::InFolder:
      // ExeFolder's result ends in a backslash, so the name is appended directly.
      return std::wstring(exeFolder) + key.defaultText;
    case DefaultKind::Clock:
      return std::wstring(nowStamp);
    case DefaultKind::Fixed:
      break;
  }
  return key.defaultText;
}

std::size_t LongestValue(const SettingKey& key) {
  const bool longField = key.kind == KeyKind::Path || key.kind == KeyKind::LongText;
  return (longField ? PathSettingSize : SettingTextSize) - 1;
}

bool CodePageKept(std::int32_t codePage, unsigned systemCodePage) {
  return codePage == 0 || codePage == 65001 ||
         (codePage > 0 && static_cast<unsigned>(codePage) == systemCodePage);
}

std::wstring NamesPast(std::wstring_view list, std::size_t kept) {
  std::wstring out;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(L';', start);
    if (end == std::wstring_view::npos) end = list.size();
    if (end > kept) {
      std::wstring_view name = list.substr(start, end - start);
      while (!name.empty() && (name.front() == L' ' || name.front() == L'\t'))
        name.remove_prefix(1);
      while (!name.empty() && (name.back() == L' ' || name.back() == L'\t')) name.remove_suffix(1);
      if (!name.empty()) {
        if (!out.empty()) out += L"; ";
        out += name;
      }
    }
    start = end + 1;
  }
  return out;
}

void StoreSetting(SettingsRecord& s, const SettingKey& key, std::wstring_view value) {
  switch (key.kind) {
    case KeyKind::Text:
      SetText(s.*(key.text), value);
      break;
    case KeyKind::Path:
    case KeyKind::LongText:
      SetText(s.*(key.path), value);
      break;
    case KeyKind::Number:
    case KeyKind::Flag:
      s.*(key.number) = ReadInteger(value);
      break;
    case KeyKind::Unsigned:
      s.*(key.unsignedNumber) = ReadUnsigned(value);
      break;
    case KeyKind::Window:
      break;
  }
}

std::wstring SettingText(const SettingsRecord& s, const SettingKey& key) {
  switch (key.kind) {
    case KeyKind::Text:
      return s.*(key.text);
    case KeyKind::Path:
    case KeyKind::LongText:
      return s.*(key.path);
    case KeyKind::Number:
    case KeyKind::Flag:
      return NumberText(s.*(key.number));
    case KeyKind::Unsigned:
      return NumberText(static_cast<long long>(s.*(key.unsignedNumber)));
    case KeyKind::Window:
      break;
  }
  return {};
}

std::vector<std::pair<std::wstring, std::wstring>> SettingsWrites(const SettingsRecord& s,
                                                                  const WindowPlace* place) {
  std::vector<std::pair<std::wstring, std::wstring>> out;
  // Without a place the four keys are left out. Since a save replaces the whole file, the next
  // read then falls back to their defaults, such as 400 for Left.
  if (place) {
    out.emplace_back(L"Left", NumberText(place->left));
    out.emplace_back(L"Top", NumberText(place->top));
    out.emplace_back(L"Width", NumberText(place->width));
    out.emplace_back(L"Height", NumberText(place->height));
  }
  for (const SettingKey& key : SettingKeys()) {
    if (key.kind == KeyKind::Window || !key.written) continue;
    out.emplace_back(key.name, SettingText(s, key));
  }
  return out;
}

std::wstring SettingsFileText(const std::vector<std::pair<std::wstring, std::wstring>>& writes) {
  std::wstring text = L"[All]\r\n";
  // Values are joined without quotes or escapes; a BackupCount of 10 becomes the line
  // "BackupCount= 10".
  for (const auto& [key, value] : writes) text += key + L"=" + value + L"\r\n";
  return text;
}

}  // namespace scrapkeep
