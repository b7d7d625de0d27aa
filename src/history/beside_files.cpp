#include "history/beside_files.h"

#include <cwctype>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

#include "app/start_notices.h"
#include "platform/win.h"

namespace scrapkeep {

namespace {

std::mutex NotesLock;
std::set<std::wstring> Noted;     // the names told of in this run, in lower case
std::deque<std::wstring> Untold;  // the boxes' texts not shown yet
bool Telling = false;             // on the window's thread only

std::wstring Folded(const std::wstring& path) {
  std::wstring out = path;
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(c));
  return out;
}

// The name as a user writes it, without the prefix of a path resolved through its links.
std::wstring AsUserWrites(std::wstring path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + path.substr(7);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

}  // namespace

const wchar_t* WhyLeftAlone(NameHolds what) {
  switch (what) {
    case NameHolds::Folder:
      return L"it is a folder";
    case NameHolds::Link:
      return L"it is a link to another file";
    case NameHolds::HardLink:
      return L"it is a file that has other names too";
    case NameHolds::Busy:
      return L"it cannot be written (another program may hold it open)";
    case NameHolds::Nothing:
    case NameHolds::PlainFile:
      break;
  }
  return HoldsOtherBytes;
}

void NoteOnce(const std::wstring& key, std::wstring text) {
  std::lock_guard<std::mutex> lock(NotesLock);
  if (!Noted.insert(Folded(AsUserWrites(key))).second) return;
  Untold.push_back(std::move(text));
}

void ForgetNote(const std::wstring& key) {
  std::lock_guard<std::mutex> lock(NotesLock);
  Noted.erase(Folded(AsUserWrites(key)));
}

void NoteLineEndsMended(const std::wstring& path, std::size_t records) {
  const std::wstring name = AsUserWrites(path);
  NoteOnce(name + L"|LF",
           L"Another program changed the line ends of the history file\r\n" + name +
               L"\r\nto LF alone, as an editor, a sync tool or Git may do. Scrapkeep reads the " +
               std::to_wstring(records) + (records == 1 ? L" record" : L" records") +
               L" so written as before, and writes the file with CR LF line ends again at its "
               L"next save.");
}

void NoteLeftAlone(const std::wstring& path, const wchar_t* why, const wchar_t* effect) {
  const std::wstring name = AsUserWrites(path);
  NoteOnce(name, L"Scrapkeep did not make the file\r\n" + name + L"\r\nand leaves it alone: " +
                     why + L". " + effect);
}

void NoteNoTemporaryName(const std::wstring& target, const wchar_t* effect) {
  const std::wstring name = AsUserWrites(target);
  NoteOnce(name + L"|new", L"Scrapkeep cannot write the file\r\n" + name +
                               L"\r\nwhole: every name for its temporary file, from " +
                               AsUserWrites(TemporaryName(target, 1)) + L" to ." +
                               TemporaryName(L"", TemporaryNames).substr(1) +
                               L", is taken by something Scrapkeep did not make. " + effect);
}

void TemporaryNameFreeAgain(const std::wstring& target) {
  ForgetNote(AsUserWrites(target) + L"|new");
}

bool BackupNameUsable(const std::wstring& backup) {
  const NameHolds holds = LookAtName(backup);
  if (holds == NameHolds::Nothing || holds == NameHolds::PlainFile || holds == NameHolds::Busy)
    return true;
  NoteLeftAlone(backup, WhyLeftAlone(holds), NoBackupMade);
  return false;
}

void NotePassedOver(const std::wstring& name) {
  const NameHolds holds = LookAtName(name);
  if (holds == NameHolds::PlainFile) return;
  // Taken, yet nothing to look at: a link that leads nowhere.
  NoteLeftAlone(name,
                holds == NameHolds::Nothing ? L"it is a link to a file that is not there"
                                            : WhyLeftAlone(holds),
                L"Scrapkeep keeps its file under the next free name.");
}

void NoteTemporaryPassedOver(const std::wstring& path, NameHolds what) {
  NoteLeftAlone(path, WhyLeftAlone(what), OtherTemporaryName);
}

void TellLeftAlone() {
  if (Telling) return;
  Telling = true;
  for (;;) {
    std::wstring text;
    {
      std::lock_guard<std::mutex> lock(NotesLock);
      if (Untold.empty()) break;
      text = std::move(Untold.front());
      Untold.pop_front();
    }
    ShowNotice(text);
  }
  Telling = false;
}

namespace {

// The names in the folder of `prefix` that begin as its last part does; false when the folder
// could not be listed whole.
bool NamesBeginningAs(const std::wstring& prefix, std::vector<std::wstring>& names) {
  WIN32_FIND_DATAW found{};
  const HANDLE find = FindFirstFileExW((prefix + L"*").c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    names.emplace_back(found.cFileName);
  } while (FindNextFileW(find, &found));
  const bool whole = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(find);
  return whole;
}

// Whether the path's last part is one of the names, compared as the file system compares them.
bool AmongNames(const std::wstring& path, const std::vector<std::wstring>& names) {
  const std::size_t slash = path.find_last_of(L"\\/");
  const wchar_t* const name = path.c_str() + (slash == std::wstring::npos ? 0 : slash + 1);
  for (const std::wstring& listed : names)
    if (CompareStringOrdinal(name, -1, listed.c_str(), -1, TRUE) == CSTR_EQUAL) return true;
  return false;
}

}  // namespace

void RemoveLeftoverTemporaries(const std::wstring& path) {
  const std::wstring target = FinalTarget(path);
  // One listing of the folder, and a look only at the names it holds: under Wine a look at a
  // name costs about 0.15 ms, and there are nine names beside each of two files at every start.
  std::vector<std::wstring> present;
  const bool listed = NamesBeginningAs(TemporaryName(target, 1), present);
  for (int n = 1; n <= TemporaryNames; ++n) {
    const std::wstring name = TemporaryName(target, n);
    if (listed && !AmongNames(name, present)) continue;
    const NameHolds holds = LookAtName(name);
    if (holds == NameHolds::PlainFile)
      DeleteFileW(name.c_str());
    else if (holds != NameHolds::Nothing)
      NoteLeftAlone(name, WhyLeftAlone(holds), NotRemoved);
  }
}

void ForgetLeftAloneForTesting() {
  std::lock_guard<std::mutex> lock(NotesLock);
  Noted.clear();
  Untold.clear();
}

}  // namespace scrapkeep
