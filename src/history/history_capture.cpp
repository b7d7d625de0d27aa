// A text taken from the clipboard appended to the history as a stamped record.
#include <new>
#include <string>

#include "history/history_format.h"
#include "history/history_store.h"
#include "history/wrap.h"
#include "platform/error_report.h"
#include "platform/error_text.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "settings/settings_file.h"

namespace scrapkeep {

namespace {

// A few of the characters that the first capture since the last look could not keep (one more
// than are named, so that the namer knows there are more).
std::wstring LostCharacters;
bool CharactersLost = false;
constexpr std::size_t LostNamed = 5;  // as the offer of UTF-8 names them

}  // namespace

bool TakeLostCharacters(std::wstring& lost) {
  if (!CharactersLost) return false;
  lost = std::move(LostCharacters);
  LostCharacters.clear();
  CharactersLost = false;
  return true;
}

bool AppendCapturedText(std::wstring clip, const std::wstring& stamp) {
  bool emptied = false;
  try {
    bool lost = false;
    std::string text = AnsiFromWideNoting(clip, lost);
    if (lost && !CharactersLost && !text.empty() &&
        static_cast<long long>(text.size()) >= Settings.MinTextLength) {
      CharactersLost = true;
      LostCharacters = CharactersWithoutAnsiForm(clip, LostNamed + 1);
    }
    clip = std::wstring();
    if (text.empty()) return false;
    if (static_cast<long long>(text.size()) < Settings.MinTextLength) return false;
    if (Settings.TextWrap)
      text = AnsiFromWide(WrapTextWide(JoinLines(WideFromAnsi(text)), Settings.WrapLineLength));
    // A save of the program's own moves the file aside for a moment: only a file still gone
    // once the saves handed over are written has gone.
    if (!FileExists(HistoryPath())) {
      WaitForHistoryWrites();
      if (!FileExists(HistoryPath())) emptied = ResetHistory(true);
    }
    std::string record = AnsiFromWide(stamp);
    record += AnsiFromWide(RuleLine);
    record += text;
    text = std::string();
    History.Append(record);
    SetText(Settings.LastDateTime, stamp);
  } catch (const std::bad_alloc&) {
    ReportError(ErrOutOfMemory, "AppendCapture");
  }
  return emptied;
}

}  // namespace scrapkeep
