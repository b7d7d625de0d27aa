#include "history/history_code_page.h"

#include <new>

#include "platform/file_io.h"
#include "platform/text.h"
#include "platform/win.h"

namespace scrapkeep {

bool HistoryNeedsUtf8(std::string_view bytes) {
  return TextIsUtf8() && !ValidUtf8(bytes);
}

unsigned long ConvertHistoryToUtf8(const std::wstring& path, std::string_view bytes,
                                   std::wstring& kept) {
  const std::wstring base = path + L".cp" + std::to_wstring(GetACP());
  kept = base;
  for (int n = 2; GetFileAttributesW(kept.c_str()) != INVALID_FILE_ATTRIBUTES; ++n)
    kept = base + L"." + std::to_wstring(n);
  // The old form is on the disk before the file is replaced.
  if (!CopyFileW(path.c_str(), kept.c_str(), TRUE)) return GetLastError();
  std::string converted;
  try {
    converted = BytesFromWide(WideFromBytes(bytes, CP_ACP), Utf8CodePage);
  } catch (const std::bad_alloc&) {
    DeleteFileW(kept.c_str());
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  const DWORD err = SaveFileAtomically(path, converted.data(), converted.size());
  if (err) DeleteFileW(kept.c_str());
  return err;
}

void TellConvertedHistory(const std::wstring& kept) {
  const std::wstring text =
      L"The history file was not in UTF-8, the code page set for it, and has been converted "
      L"from the system's code page. The file as it was is kept in\r\n" +
      kept;
  MessageBoxW(nullptr, text.c_str(), L"Scrapkeep", MB_OK | MB_ICONINFORMATION);
}

}  // namespace scrapkeep
