#include "history/history_code_page.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "app/start_notices.h"
#include "history/beside_files.h"
#include "history/history_format.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "platform/win.h"

namespace scrapkeep {

namespace {

// An element's bytes in UTF-8: what is UTF-8 already stays as it is, and each run of bytes that
// is not (the maximal ill-formed subparts a decoder would replace, side by side) is taken as the
// system's code page. So one byte of the code page in a record of UTF-8 (another program's, or
// one written under UTF-8 before) leaves the record's other characters as they are.
void AppendInUtf8(std::string& out, std::string_view piece) {
  if (ValidUtf8(piece)) {
    out += piece;
    return;
  }
  // Where each run of one kind ends, from `from` on.
  const auto runEnd = [piece](std::size_t from, bool wanted) {
    bool valid = false;
    while (from < piece.size()) {
      const std::size_t n = Utf8UnitLength(piece.substr(from), valid);
      if (valid != wanted) break;
      from += n;
    }
    return from;
  };
  for (std::size_t at = 0; at < piece.size();) {
    const std::size_t good = runEnd(at, true);
    out += piece.substr(at, good - at);
    at = runEnd(good, false);
    if (at > good)
      out += BytesFromWide(WideFromBytes(piece.substr(good, at - good), CP_ACP), Utf8CodePage);
  }
}

// Each element in UTF-8 (see AppendInUtf8).
std::string ElementsInUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (;;) {
    const std::size_t end = bytes.find(RecordSeparatorBytes);
    AppendInUtf8(out, bytes.substr(0, end));
    if (end == std::string_view::npos) return out;
    out += RecordSeparatorBytes;
    bytes.remove_prefix(end + RecordSeparatorBytes.size());
  }
}

}  // namespace

bool HistoryNeedsUtf8(std::string_view bytes) {
  if (!TextIsUtf8()) return false;
  // A history of years is checked in pieces on threads of their own, each piece beginning at a
  // character (past the continuation bytes at its cut), so that a start waits for little.
  constexpr std::size_t Piece = 8u << 20;
  constexpr std::size_t MostThreads = 4;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t parts = std::min({bytes.size() / Piece + 1, MostThreads, cores});
  std::vector<std::size_t> cuts{0};
  for (std::size_t k = 1; k < parts; ++k) {
    std::size_t cut = bytes.size() / parts * k;
    for (int n = 0; n < 3 && cut < bytes.size() && (bytes[cut] & 0xC0) == 0x80; ++n) ++cut;
    cuts.push_back(cut);
  }
  cuts.push_back(bytes.size());
  std::atomic<bool> invalid{false};
  const auto check = [&](std::size_t k) {
    if (!ValidUtf8(bytes.substr(cuts[k], cuts[k + 1] - cuts[k]))) invalid = true;
  };
  std::vector<std::thread> threads;
  std::size_t k = 1;
  try {
    for (; k < parts; ++k) threads.emplace_back(check, k);
  } catch (const std::system_error&) {
    // Fewer threads: this one checks the pieces that have none.
  }
  for (std::size_t rest = k; rest < parts; ++rest) check(rest);
  check(0);
  for (std::thread& t : threads) t.join();
  return invalid;
}

unsigned long ConvertHistoryToUtf8(const std::wstring& path, std::string_view bytes,
                                   std::wstring& kept) {
  const std::wstring base = path + L".cp" + std::to_wstring(GetACP());
  // The old form is on the disk before the file is replaced, under the first name that holds
  // nothing: one that holds anything (a link that leads nowhere too, which only the copy finds)
  // is passed over.
  kept.clear();
  DWORD err = ERROR_FILE_EXISTS;
  for (int n = 1; n < 1000 && kept.empty(); ++n) {
    const std::wstring name = n == 1 ? base : base + L"." + std::to_wstring(n);
    if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
      if (CopyFileW(path.c_str(), name.c_str(), TRUE)) {
        kept = name;
        break;
      }
      err = GetLastError();
      if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return err;
    }
    NotePassedOver(name);
  }
  if (kept.empty()) return err;
  std::string converted;
  try {
    converted = ElementsInUtf8(bytes);
  } catch (const std::bad_alloc&) {
    DeleteFileW(kept.c_str());
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  err = SaveFileAtomically(path, converted.data(), converted.size(), NoteTemporaryPassedOver);
  if (err == NoTemporaryNameFree) NoteNoTemporaryName(FinalTarget(path), NotConvertedYet);
  if (err) DeleteFileW(kept.c_str());
  return err;
}

void TellConvertedHistory(const std::wstring& kept) {
  const std::wstring text =
      L"The history file was not in UTF-8, the code page set for it, and has been converted "
      L"from the system's code page. The file as it was is kept in\r\n" +
      kept;
  ShowNotice(text);
}

}  // namespace scrapkeep
