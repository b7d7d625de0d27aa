/*
 * Finds the folder the program runs from, which tests can override, and tells existing files from
 * folders by their attributes.
 */
#include "platform/paths.h"

#include <vector>

#include "platform/win.h"

namespace scrapkeep {

namespace {
std::wstring FolderOverride;
}

void SetExeFolderForTesting(const std::wstring& folder) {
  FolderOverride = folder;
}

std::wstring ExeFolder() {
  if (!FolderOverride.empty()) return FolderOverride;
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    // A result equal to the buffer size means the path was cut, so the buffer doubles, from 260 to
    // 520 characters, and the call repeats.
    if (n < buf.size()) {
      std::wstring path(buf.data(), n);
      const std::size_t slash = path.find_last_of(L'\\');
      return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    }
    buf.resize(buf.size() * 2);
  }
}

bool FileExists(const std::wstring& path) {
  const DWORD attr = GetFileAttributesW(path.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace scrapkeep
