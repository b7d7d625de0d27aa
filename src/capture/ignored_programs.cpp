#include "capture/ignored_programs.h"

#include <string>

#include "platform/handles.h"
#include "settings/settings_model.h"

namespace scrapkeep {

namespace {

std::wstring_view Trimmed(std::wstring_view s) {
  const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

bool ProgramListed(std::wstring_view list, std::wstring_view imagePath) {
  const std::size_t slash = imagePath.find_last_of(L"\\/");
  const std::wstring_view name =
      slash == std::wstring_view::npos ? imagePath : imagePath.substr(slash + 1);
  if (name.empty()) return false;
  while (!list.empty()) {
    const std::size_t semi = list.find(L';');
    const std::wstring_view entry = Trimmed(list.substr(0, semi));
    if (!entry.empty() && SameName(entry, name)) return true;
    if (semi == std::wstring_view::npos) break;
    list.remove_prefix(semi + 1);
  }
  return false;
}

bool OwnerIgnored(HWND owner) {
  const std::wstring_view list = Settings.IgnorePrograms;
  if (!owner || Trimmed(list).empty()) return false;
  DWORD pid = 0;
  if (!GetWindowThreadProcessId(owner, &pid) || pid == 0) return false;
  const FileHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.Valid()) return false;
  std::wstring image(32768, L'\0');
  DWORD size = static_cast<DWORD>(image.size());
  if (!QueryFullProcessImageNameW(process.Get(), 0, image.data(), &size)) return false;
  image.resize(size);
  return ProgramListed(list, image);
}

}  // namespace scrapkeep
