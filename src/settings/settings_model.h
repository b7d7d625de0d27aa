// The persisted options: one field per key of the settings file, named after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace scrapkeep {

inline constexpr std::size_t SettingTextSize = 260;  // 259 characters and the terminating zero
// The two file names keep the platform's longest path (32,767 characters): a name cut short
// would name another file.
inline constexpr std::size_t PathSettingSize = 32768;

struct SettingsRecord {
  wchar_t HistoryFile[PathSettingSize] = {};
  wchar_t LastDateTime[SettingTextSize] = {};
  wchar_t ExportFile[PathSettingSize] = {};
  wchar_t FontName[SettingTextSize] = {};
  wchar_t SearchTerm[SettingTextSize] = {};
  std::int32_t CaseSensitive = 0;
  std::int32_t LastSelected = 0;
  std::int32_t MiniX = 0;
  std::int32_t MiniY = 0;
  std::int32_t BackupCount = 0;
  std::int32_t SysTray = 0;
  std::int32_t AutoCapture = 0;
  std::int32_t AppOnTop = 0;
  std::int32_t Ask = 0;
  std::int32_t RecentOnTop = 0;
  std::int32_t MinTextLength = 0;
  std::int32_t ContextSize = 0;
  std::int32_t ShowContext = 0;
  std::int32_t TextWrap = 0;
  std::int32_t MaxItems = 0;
  std::int32_t OldW = 0;
  std::int32_t OldH = 0;
  std::int32_t WrapLineLength = 0;
  std::int32_t FontSize = 0;
  std::int32_t FontAttr = 0;
  std::int32_t ShowCheckBoxes = 0;
  std::uint32_t Debug = 0;
  std::int32_t CodePage = 0;  // 0: the system's ANSI code page
  // The program's own list, read whole: a name cut off would be recorded.
  wchar_t IgnorePrograms[PathSettingSize] = {};
  wchar_t PickHotkey[SettingTextSize] = {};  // the global key of the pick window; empty: none
};

// The process's options: read and written by the settings file, read by every room.
extern SettingsRecord Settings;

// Path and LongText are kept in the long fields (`path`): a file name, or a list of names.
enum class KeyKind { Window, Text, Path, LongText, Number, Flag, Unsigned };

// Where a default comes from: a fixed text, the executable's folder plus a name, or the clock.
enum class DefaultKind { Fixed, InFolder, Clock };

struct SettingKey {
  const wchar_t* name;
  KeyKind kind;
  DefaultKind defaultKind;
  const wchar_t* defaultText;
  wchar_t (SettingsRecord::*text)[SettingTextSize];
  std::int32_t SettingsRecord::*number;
  std::uint32_t SettingsRecord::*unsignedNumber;
  bool written;  // MiniX and MiniY are read but never written
  wchar_t (SettingsRecord::*path)[PathSettingSize] = nullptr;
};

// The longest value a key's field holds.
std::size_t LongestValue(const SettingKey& key);

// All 34 keys in the order in which they are read.
const std::vector<SettingKey>& SettingKeys();

// Whether a code page is one the history is kept in: 0 or the system's own (given), or UTF-8.
bool CodePageKept(std::int32_t codePage, unsigned systemCodePage);

// The names of a list (separated by semicolons) that lie wholly or partly past `kept`
// characters, as the list gives them, blanks around each dropped.
std::wstring NamesPast(std::wstring_view list, std::size_t kept);

// The default text handed to the reader for a key.
std::wstring DefaultValue(const SettingKey& key, std::wstring_view exeFolder,
                          std::wstring_view nowStamp);

// Stores a value text into its field: texts cut to 259 characters (paths and long texts to
// 32,767), numbers read and rounded.
void StoreSetting(SettingsRecord& s, const SettingKey& key, std::wstring_view value);

// The written form of a key's field (not for window keys).
std::wstring SettingText(const SettingsRecord& s, const SettingKey& key);

// Copies a text into a fixed field, cut to what it holds (259 characters, or 32,767 for the long
// fields).
template <std::size_t N>
void SetText(wchar_t (&field)[N], std::wstring_view value) {
  const std::size_t n = value.size() < N - 1 ? value.size() : N - 1;
  value.copy(field, n);
  field[n] = L'\0';
}

struct WindowPlace {
  int left = 0, top = 0, width = 0, height = 0;
};

// The key=value pairs that a save writes, in order; the window keys only when place is given.
std::vector<std::pair<std::wstring, std::wstring>> SettingsWrites(const SettingsRecord& s,
                                                                  const WindowPlace* place);

// The whole settings file for the writes: section "All", one key=value line each, CR LF ends.
std::wstring SettingsFileText(const std::vector<std::pair<std::wstring, std::wstring>>& writes);

}  // namespace scrapkeep
