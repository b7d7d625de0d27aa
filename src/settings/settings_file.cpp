#include "settings/settings_file.h"

#include <algorithm>
#include <cwchar>
#include <string_view>
#include <utility>
#include <vector>

#include "app/main_handles.h"
#include "app/start_notices.h"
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

// The section "All" of the settings file, read in one call, and its keys' values found in it as
// GetPrivateProfileStringW finds them: under Wine that call opens the file and looks at its
// time again for every key (about 0.2 ms a key, 8 ms for the start's 38). Found so: the first
// entry of the key's name in the first section of that name, names compared without case and
// without the blanks around them (the reader drops those around names and values when it
// parses the file); a value quoted whole loses its quotes; a missing key gives the default
// without its trailing blanks; and every text is cut to the buffer's size less one character.
class SettingsSection {
 public:
  explicit SettingsSection(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    std::size_t size = 4096;
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) && !data.nFileSizeHigh)
      size = std::max<std::size_t>(size, std::size_t{data.nFileSizeLow} + 16);
    std::vector<wchar_t> buf;
    DWORD n = 0;
    // A section that does not fit comes back cut, as size - 2 characters.
    for (;; size *= 2) {
      buf.assign(size, L'\0');
      n = GetPrivateProfileSectionW(Section, buf.data(), static_cast<DWORD>(size), path.c_str());
      if (n + 2 < size || size >= (std::size_t{1} << 26)) break;
    }
    // Entries "name=value", or "name" for a line without "=", each ended by a zero.
    for (const wchar_t* at = buf.data(); at < buf.data() + n && *at; at += wcslen(at) + 1) {
      const std::wstring_view line(at);
      const std::size_t equals = line.find(L'=');
      Entry entry;
      entry.name = Lowered(line.substr(0, equals));
      entry.hasValue = equals != std::wstring_view::npos;
      if (entry.hasValue) entry.value = line.substr(equals + 1);
      entries_.push_back(std::move(entry));
    }
  }

  // The key's value in a buffer of `size` characters, or the default.
  std::wstring Value(const wchar_t* key, const std::wstring& def, std::size_t size) const {
    const std::wstring name = Lowered(Trimmed(key));
    for (const Entry& entry : entries_) {
      if (entry.name != name) continue;
      if (entry.hasValue) return Copied(entry.value, size);
      break;  // the first entry of the name has no value: the default
    }
    // The default loses its trailing blanks, all but its first character.
    std::size_t end = def.size();
    while (end > 1 && def[end - 1] == L' ') --end;
    return Copied(std::wstring_view(def).substr(0, end), size);
  }

 private:
  struct Entry {
    std::wstring name;  // lowered
    bool hasValue = false;
    std::wstring value;
  };

  static std::wstring_view Trimmed(std::wstring_view text) {
    const auto blank = [](wchar_t c) {
      return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
    };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
  }

  static std::wstring Lowered(std::wstring_view text) {
    std::wstring lowered(text);
    if (!lowered.empty()) CharLowerBuffW(lowered.data(), static_cast<DWORD>(lowered.size()));
    return lowered;
  }

  // What the reader copies into a buffer of `size` characters: a value quoted whole (its first
  // and last characters the same quote, ' or ") without its quotes, and cut to size - 1.
  static std::wstring Copied(std::wstring_view value, std::size_t size) {
    bool quoted = false;
    if (value.size() > 1 && (value.front() == L'\'' || value.front() == L'"') &&
        value.back() == value.front()) {
      quoted = true;
      value.remove_prefix(1);
    }
    std::wstring copy(value.substr(0, size - 1));
    if (quoted && size >= value.size() && !copy.empty()) copy.pop_back();
    return copy;
  }

  std::vector<Entry> entries_;
};

// A file name is read whole. One longer than the platform's longest path names no file; cut,
// it would name another one: it is reported and the default is used.
std::wstring ReadPathKey(const SettingsSection& file, const SettingKey& key,
                         const std::wstring& def) {
  std::wstring value = file.Value(key.name, def, LongestValue(key) + 2);
  if (value.size() <= LongestValue(key)) return value;
  ReportError(ErrBadFileNameOrNumber, "SettingsGetSave");
  return def;
}

// A list of names is read whole up to the longest field; the names past it are told at start,
// never dropped in silence.
std::wstring ReadLongTextKey(const SettingsSection& file, const SettingKey& key,
                             const std::wstring& def) {
  std::size_t size = LongestValue(key) + 2;
  std::wstring value = file.Value(key.name, def, size);
  if (value.size() <= LongestValue(key)) return value;
  // The whole value, to name what lies past the limit.
  while (value.size() == size - 1 && size < (std::size_t{1} << 26)) {
    size *= 2;
    value = file.Value(key.name, def, size);
  }
  ShowNotice(std::wstring(L"The settings file's ") + key.name + L" is longer than the " +
             std::to_wstring(LongestValue(key)) +
             L" characters that Scrapkeep reads. These names past that point are not used, and "
             L"their copies are recorded:\r\n" +
             NamesPast(value, LongestValue(key)));
  return value;
}

std::wstring ReadValue(const SettingsSection& file, const SettingKey& key,
                       const std::wstring& def) {
  switch (key.kind) {
    case KeyKind::Path:
      return ReadPathKey(file, key, def);
    case KeyKind::LongText:
      return ReadLongTextKey(file, key, def);
    default:
      return file.Value(key.name, def, SettingTextSize);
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
  const SettingsSection file(path);
  for (const SettingKey& key : keys) {
    if (key.kind == KeyKind::Window) continue;
    StoreSetting(Settings, key, ReadValue(file, key, DefaultValue(key, folder, now)));
  }
  // A new install, with neither a settings file nor a history file, keeps its history in UTF-8,
  // which holds every character. With either file there, the code page stays what it was, so
  // that the files mean what they meant.
  if (!settingsFileThere && GetFileAttributesW(Settings.HistoryFile) == INVALID_FILE_ATTRIBUTES)
    Settings.CodePage = static_cast<std::int32_t>(Utf8CodePage);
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
  const SettingsSection file(SettingsPath());
  const auto& keys = SettingKeys();
  // Keys 1-4: the window's corner, then its client size.
  WindowPlace place;
  place.left = ReadInteger(file.Value(keys[0].name, keys[0].defaultText, SettingTextSize));
  place.top = ReadInteger(file.Value(keys[1].name, keys[1].defaultText, SettingTextSize));
  place.width = ReadInteger(file.Value(keys[2].name, keys[2].defaultText, SettingTextSize));
  place.height = ReadInteger(file.Value(keys[3].name, keys[3].defaultText, SettingTextSize));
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
