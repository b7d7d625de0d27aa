#include "settings/settings_file.h"

#include <algorithm>
#include <vector>

#include "app/main_handles.h"
#include "app/start_notices.h"
#include "app/start_stamps.h"
#include "app/trace.h"
#include "history/history_store.h"
#include "platform/error_report.h"
#include "platform/error_text.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/win.h"
#include "settings/numbers.h"

namespace scrapkeep {

SettingsRecord Settings;

namespace {

constexpr wchar_t Section[] = L"All";

// The value of a key, in a buffer of `size` characters (the reader cuts a longer value to
// size - 1 of them).
std::wstring ReadKey(const std::wstring& path, const wchar_t* key, const std::wstring& def,
                     std::size_t size = SettingTextSize) {
  std::vector<wchar_t> buf(size, L'\0');
  const DWORD n = GetPrivateProfileStringW(Section, key, def.c_str(), buf.data(),
                                           static_cast<DWORD>(size), path.c_str());
  return std::wstring(buf.data(), std::min<std::size_t>(n, size - 1));
}

// A file name is read whole. One longer than the platform's longest path names no file; cut,
// it would name another one: it is reported and the default is used.
std::wstring ReadPathKey(const std::wstring& path, const SettingKey& key, const std::wstring& def) {
  std::wstring value = ReadKey(path, key.name, def, LongestValue(key) + 2);
  if (value.size() <= LongestValue(key)) return value;
  ReportError(ErrBadFileNameOrNumber, "SettingsGetSave");
  return def;
}

// A list of names is read whole up to the longest field; the names past it are told at start,
// never dropped in silence.
std::wstring ReadLongTextKey(const std::wstring& path, const SettingKey& key,
                             const std::wstring& def) {
  std::size_t size = LongestValue(key) + 2;
  std::wstring value = ReadKey(path, key.name, def, size);
  if (value.size() <= LongestValue(key)) return value;
  // The whole value, to name what lies past the limit.
  while (value.size() == size - 1 && size < (std::size_t{1} << 26)) {
    size *= 2;
    value = ReadKey(path, key.name, def, size);
  }
  ShowNotice(std::wstring(L"The settings file's ") + key.name + L" is longer than the " +
             std::to_wstring(LongestValue(key)) +
             L" characters that Scrapkeep reads. These names past that point are not used, and "
             L"their copies are recorded:\r\n" +
             NamesPast(value, LongestValue(key)));
  return value;
}

std::wstring ReadValue(const std::wstring& path, const SettingKey& key, const std::wstring& def) {
  switch (key.kind) {
    case KeyKind::Path:
      return ReadPathKey(path, key, def);
    case KeyKind::LongText:
      return ReadLongTextKey(path, key, def);
    default:
      return ReadKey(path, key.name, def);
  }
}

// The history is kept in the system's code page or in UTF-8; any other value is told once and
// read as the system's.
void CheckCodePage() {
  if (CodePageKept(Settings.CodePage, GetACP())) return;
  ShowNotice(L"The settings file gives CodePage=" + std::to_wstring(Settings.CodePage) +
             L", a code page that Scrapkeep does not keep its history in. It keeps the history "
             L"in the system's code page instead (CodePage=0).\r\n\r\nThe values it takes are 0 "
             L"(the system's code page, here " +
             std::to_wstring(GetACP()) + L"), " + std::to_wstring(GetACP()) +
             L" (the same, and not asked about UTF-8 again) and 65001 (UTF-8).");
  Settings.CodePage = 0;
}

void GetAll(const std::wstring& path) {
  const std::wstring folder = ExeFolder();
  const std::wstring now = CurrentStamp();
  const bool settingsFileThere = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  const auto& keys = SettingKeys();
  for (const SettingKey& key : keys) {
    if (key.kind == KeyKind::Window) continue;
    StoreSetting(Settings, key, ReadValue(path, key, DefaultValue(key, folder, now)));
  }
  // A new install, with neither a settings file nor a history file, keeps its history in UTF-8,
  // which holds every character. With either file there, the code page stays what it was, so
  // that the files mean what they meant.
  if (!settingsFileThere && GetFileAttributesW(Settings.HistoryFile) == INVALID_FILE_ATTRIBUTES)
    Settings.CodePage = static_cast<std::int32_t>(Utf8CodePage);
  StartStamp("keys read");
  CheckCodePage();
  // Every conversion from here on, the history's load first, is in the code page named.
  SetTextCodePage(static_cast<unsigned>(Settings.CodePage));
}

// The settings file in the system's ANSI code page (the profile reader's, whatever CodePage
// says), or, when a value (a file name, say) holds a character outside it, in UTF-16 with a
// byte-order mark, which the profile reader reads as well.
std::string SettingsFileBytes(const std::wstring& text) {
  std::string bytes = BytesFromWide(text, CP_ACP);
  if (WideFromBytes(bytes, CP_ACP) == text) return bytes;
  bytes.assign("\xFF\xFE");
  for (wchar_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
  return bytes;
}

void SaveAll(const std::wstring& path, const WindowPlace* window) {
  // The file is written whole in the syntax of the profile writer (which on some platforms drops
  // the blank that leads a number), to a new file that replaces the old one in one rename: a
  // failed write leaves the old settings for the next run.
  const std::string bytes = SettingsFileBytes(SettingsFileText(SettingsWrites(Settings, window)));
  SaveFileAtomically(path, bytes.data(), bytes.size());
}

}  // namespace

std::wstring SettingsPath() {
  return ExeFolder() + L"scrapkeep.ini";
}

void ClearSettings() {
  Settings = SettingsRecord{};
}

WindowPlace ReadWindowKeys() {
  const std::wstring path = SettingsPath();
  const auto& keys = SettingKeys();
  // Keys 1-4: the window's corner, then its client size.
  WindowPlace place;
  place.left = ReadInteger(ReadKey(path, keys[0].name, keys[0].defaultText));
  place.top = ReadInteger(ReadKey(path, keys[1].name, keys[1].defaultText));
  place.width = ReadInteger(ReadKey(path, keys[2].name, keys[2].defaultText));
  place.height = ReadInteger(ReadKey(path, keys[3].name, keys[3].defaultText));
  return place;
}

void SettingsGetSave(const std::wstring& action, const WindowPlace* window) {
  Trace("SETTINGSGETSAVE");
  const std::wstring path = SettingsPath();
  if (action == L"get")
    GetAll(path);
  else if (action == L"save")
    SaveAll(path, window);
}

}  // namespace scrapkeep
