#include "mainwindow/utf8_offer.h"

#include <string>

#include "app/main_handles.h"
#include "app/start_notices.h"
#include "history/history_code_page.h"
#include "history/history_store.h"
#include "mainwindow/main_window.h"
#include "mainwindow/maintenance.h"
#include "platform/text.h"
#include "settings/list_font.h"
#include "settings/settings_file.h"

namespace scrapkeep {

namespace {

constexpr std::size_t Named = 5;
bool Waiting = false;  // a loss is to be told
bool Asked = false;    // this run has asked: once a run at most
std::wstring Lost;

// Whether the question is still open: the code page is the system's by default (0), not the
// system's own number, which a No leaves, nor UTF-8.
bool QuestionOpen() {
  return Settings.CodePage == 0 && !TextIsUtf8() && !Asked;
}

// A box of the program's (message boxes, the value box, the search, the file and font dialogs)
// or a menu is open, or notices wait to be shown.
bool AnyBoxOpen() {
  if (NoticesPending()) return true;
  if (MainDialog && !IsWindowEnabled(MainDialog)) return true;
  return ProgramBoxOpen();
}

std::wstring CharacterList(const std::wstring& lost) {
  std::wstring out;
  std::size_t count = 0;
  for (std::size_t i = 0; i < lost.size(); ++i) {
    if (count == Named) return out + L" and more";
    if (count) out += L", ";
    out += lost[i];
    if (lost[i] >= 0xD800 && lost[i] <= 0xDBFF && i + 1 < lost.size()) out += lost[++i];
    ++count;
  }
  return out;
}

std::wstring Question(const std::wstring& lost) {
  const std::wstring cp = std::to_wstring(GetACP());
  std::wstring text = L"The text just copied holds characters that the history's code page (" + cp +
                      L", the system's) cannot keep";
  if (!lost.empty()) text += L": " + CharacterList(lost);
  text +=
      L". The record is saved with \"?\" in their place.\r\n\r\n"
      L"Keep the history in UTF-8 from now on, so that every character is kept? The history "
      L"file is converted once, and the file as it is now is kept beside it.\r\n\r\n"
      L"No keeps the code page " +
      cp + L", and Scrapkeep does not ask again.";
  return text;
}

// Yes: the history is read again in UTF-8, converted as a start with CodePage=65001 converts it,
// which names the file kept in its old form.
void KeepHistoryInUtf8() {
  WaitForHistoryWrites();
  Settings.CodePage = static_cast<std::int32_t>(Utf8CodePage);
  SetTextCodePage(Utf8CodePage);
  LoadHistory();
  if (HistoryNeedsUtf8(History.Bytes())) {
    // Not converted (the failure was reported): the history stays in the code page it is in,
    // and a later run asks again.
    Settings.CodePage = 0;
    SetTextCodePage(0);
    LoadHistory();
    ShowNotice(
        L"The history could not be converted to UTF-8. It stays in the system's code "
        L"page; Scrapkeep asks again in a later run.");
  }
  ShowReloadedHistory();
  ApplyListFont();
}

}  // namespace

void ForgetUtf8Offer() {
  Waiting = Asked = false;
  Lost.clear();
  std::wstring before;
  TakeLostCharacters(before);
}

void OfferUtf8AfterLoss() {
  std::wstring lost;
  if (!TakeLostCharacters(lost) || !QuestionOpen() || Waiting) return;
  Waiting = true;
  Lost = std::move(lost);
  PostMessageW(MainDialog, WM_OfferUtf8, 0, 0);
}

void OnOfferUtf8() {
  if (!Waiting) return;
  if (!QuestionOpen()) {
    Waiting = false;
    return;
  }
  if (AnyBoxOpen()) {
    SetTimer(MainDialog, OfferUtf8Timer, 250, nullptr);
    return;
  }
  Waiting = false;
  Asked = true;
  // The record that lost the characters is on the disk before the question.
  WaitForHistoryWrites();
  const int answer =
      MessageBoxW(nullptr, Question(Lost).c_str(), L"Scrapkeep", MB_YESNO | MB_ICONQUESTION);
  Lost.clear();
  if (!MainDialog || !IsWindow(MainDialog) || Settings.CodePage != 0 || TextIsUtf8()) return;
  if (answer == IDYES) {
    KeepHistoryInUtf8();
  } else {
    // The system's code page by its number: the same conversions, and the question answered.
    Settings.CodePage = static_cast<std::int32_t>(GetACP());
    SetTextCodePage(static_cast<unsigned>(Settings.CodePage));
  }
  // The answer is kept at once: a history converted to UTF-8 must never be read in the code
  // page by a run that follows an end out of order.
  SaveSettingsFile();
}

}  // namespace scrapkeep
