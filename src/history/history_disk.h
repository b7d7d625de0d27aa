// The history file and its backup as the save sees them: the platform's side of the save's
// file interface, with the intent record of an append in a file beside each, overwritten in
// place by each append and deleted at the orderly end.
#pragma once

#include <cstddef>
#include <string>

#include "history/append_journal.h"
#include "platform/handles.h"

namespace scrapkeep {

class HistoryDisk : public SaveTarget {
 public:
  // path is resolved through symbolic links; the intent record lies beside the final file.
  // With keepTorn a torn tail cut off at load goes to a file of its own (TornFile).
  HistoryDisk(const std::wstring& path, bool keepTorn);

  const std::wstring& Path() const { return path_; }
  const std::wstring& IntentPath() const { return intent_; }
  // Where KeepAside put the bytes, or empty.
  const std::wstring& TornFile() const { return torn_; }

  bool State(FileState& out) override;
  unsigned long Read(std::uint64_t offset, std::size_t size, std::string& out) override;
  unsigned long Append(const FileState& expected, std::string_view bytes) override;
  unsigned long Truncate(std::uint64_t size) override;
  unsigned long Replace(std::string_view bytes) override;
  unsigned long WriteIntent(std::uint64_t at, std::string_view bytes, bool flush) override;
  unsigned long FlushIntent() override;
  bool ReadIntent(std::string& out) override;
  void ClearIntent() override;
  unsigned long ClearIntentDurably() override;
  // Deletes the intent file when it holds no record: at the orderly end, so that nothing is
  // left beside the file once the program has ended.
  void RemoveClearedIntent();
  // Deletes the intent file whatever it holds: its records describe the file as the program
  // left it, and no append of the program's is under way.
  void RemoveIntent();
  unsigned long KeepAside(std::string_view bytes) override;

 private:
  unsigned long WriteFrames(std::uint64_t at, std::string_view bytes, bool create, bool flush);

  std::wstring path_;
  std::wstring intent_;
  bool keepTorn_;
  std::wstring torn_;
  // The intent file as written last without a flush, kept open for the flush after the append.
  FileHandle unflushed_;
};

// The intent record beside a file (after its links are followed).
std::wstring IntentPathOf(const std::wstring& path);

// Tests: appends are written in pieces of this many bytes (0: in one piece) with a pause of
// this many milliseconds after each, so that a process killed at a random moment is likely
// to be cut off inside one.
void SetAppendPieceForTesting(std::size_t bytes, unsigned long pauseMs = 0);

}  // namespace scrapkeep
