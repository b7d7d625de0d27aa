// The writer thread that makes every save of the history, and the saves handed to it.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "app/main_handles.h"
#include "app/trace.h"
#include "history/beside_files.h"
#include "history/history_disk.h"
#include "history/history_format.h"
#include "history/history_store.h"
#include "history/history_store_parts.h"
#include "platform/error_report.h"
#include "platform/file_io.h"
#include "platform/win.h"
#include "settings/settings_file.h"

namespace scrapkeep {

namespace {

// One save: the history's bytes, what changed in them since the save before, where they go,
// and whether the backup follows.
struct WriteJob {
  HistorySnapshot bytes;
  std::size_t changedFrom = 0;
  std::wstring path;
  std::wstring backup;
  bool backupDue = false;
};

// The job for the history as it stands; what changed is counted from here on for the next.
WriteJob TakeWriteJob() {
  WriteJob job;
  job.bytes = History.Snapshot();
  job.changedFrom = History.ChangedFrom();
  History.ForgetChanges();
  job.path = HistoryPath();
  job.backup = BackupPath();
  job.backupDue = BackupDue(RecordCount(), Settings.BackupCount);
  return job;
}

// The thread that writes every save of the history, so that a long history's save does not keep
// the window from reading the next clipboard change, and so that no two saves of one file ever
// run at once. It writes finished snapshots in the order they were handed over; one not yet
// begun is replaced by a newer one, which holds everything it held. A save appends what was
// appended when the file is as the writer left it, and replaces the file whole otherwise; the
// backup follows the same way. Results of the saves that do not wait come back as messages.
class HistoryWriter {
 public:
  ~HistoryWriter() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  std::uint64_t Submit(WriteJob job, HWND reportTo) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::optional<WriteJob>* older : {&pending_, &retry_})
      if (*older) {
        job.changedFrom = std::min(job.changedFrom, (*older)->changedFrom);
        job.backupDue = job.backupDue || (*older)->backupDue;
      }
    retry_.reset();
    pending_ = std::move(job);
    reportTo_ = reportTo;
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    changed_.notify_all();
    return ++submitted_;
  }

  // Waits until the job with this ticket, or a newer one that took its place, is done.
  DWORD WaitFor(std::uint64_t ticket) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return done_ >= ticket; });
    return lastError_;
  }

  void WaitUntilIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ && !busy_; });
  }

  // The file named path holds exactly what the history held when it was just read (or is
  // unknown). Files are told apart by the names the settings give them.
  void Know(const std::wstring& path, const KnownFile& file) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ && !busy_; });
    RetireBackup();  // a history read anew is not what the backup was made from
    historyPath_ = path;
    history_ = file;
    outside_.reset();
    rewriteWaits_ = false;
  }

  // Once every save handed over is done: the change another program's write held back, if any,
  // or the one that waits for another copy's append: it goes on top of the file read anew.
  std::optional<OutsideChange> TakeOutsideChange() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ && !busy_; });
    if (retry_ && !outside_ && history_.valid && retry_->path == historyPath_)
      outside_ = OutsideChange{historyPath_, history_.state.size, retry_->changedFrom};
    retry_.reset();
    std::optional<OutsideChange> change = std::move(outside_);
    outside_.reset();
    return change;
  }
  // A change that could not be made on top yet: the saves wait for it again.
  void HoldOutsideChange(OutsideChange change) {
    std::lock_guard<std::mutex> lock(mutex_);
    outside_ = std::move(change);
  }
  bool HoldsOutsideChange() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ && !busy_; });
    return outside_.has_value();
  }

  // The orderly end, and a load: once every save is written, the intent file beside the history
  // goes, unless it holds a record the next load must repair.
  void End() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ && !busy_; });
    retry_.reset();
    rewriteWaits_ = false;  // asked about by the orderly end; a load reads the file anew
    RetireBackup();
    RetireHistory();
    LetGoOfIntentSlots();
  }

  // Once every save is written: when a change waits because no temporary name beside the file
  // was free, the size of memory's bytes then, and whether every change since only appended.
  std::optional<std::pair<std::size_t, bool>> WaitingRewrite() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ && !busy_; });
    if (!rewriteWaits_) return std::nullopt;
    return std::make_pair(rewriteSize_, sinceRewrite_ >= rewriteSize_);
  }

  // Appends what memory added after its first `from` bytes to the file as it stands on disk,
  // without the change that waits: records captured since a rewrite that could not be made.
  DWORD AppendOnTop(const std::wstring& path, std::string_view bytes, std::size_t from) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ && !busy_; });
    HistoryDisk disk(path, true);
    KnownFile file;
    std::string held;
    if (!disk.State(file.state)) return ERROR_FILE_NOT_FOUND;
    if (const DWORD err = disk.Read(0, static_cast<std::size_t>(file.state.size), held)) return err;
    file.valid = true;
    file.tail = held.substr(held.size() - std::min(held.size(), TailCheckBytes));
    const std::size_t size = held.size();
    held.append(bytes.substr(from));
    const SaveResult saved = SaveThrough(disk, file, held, size);
    if (saved.way != SaveWay::Appended && saved.way != SaveWay::Unchanged)
      return saved.error ? saved.error : FileChangedByOther;
    historyPath_ = path;
    history_ = file;
    rewriteWaits_ = false;
    return 0;
  }

  // Waits up to `wait` for a save that waits for another copy's append to be made; true when
  // it still waits.
  bool RetryWaits(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, wait, [this] { return !pending_ && !busy_ && !retry_; });
    return retry_.has_value() || pending_.has_value() || busy_;
  }

  // Tests: once every save is written, the writer forgets the files as a killed process does,
  // leaving the records beside them as its last saves did.
  void Abandon() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ && !busy_; });
    historyPath_.clear();
    backupPath_.clear();
    backupOf_.clear();
    history_ = backup_ = KnownFile{};
    outside_.reset();
    retry_.reset();
    LetGoOfIntentSlots();
  }

  // Where a save kept the cut-off part of an append of another copy's that had ended, or empty.
  std::wstring TakeTornKept() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::wstring kept = std::move(tornKept_);
    tornKept_.clear();
    return kept;
  }

  // Where a save kept another program's version, written while it saved, or empty.
  std::wstring TakeOtherKept() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::wstring kept = std::move(otherKept_);
    otherKept_.clear();
    return kept;
  }

  void SetPause(std::function<void()> pause) {
    std::lock_guard<std::mutex> lock(mutex_);
    pause_ = std::move(pause);
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      const auto woken = [this] { return stop_ || pending_.has_value(); };
      // A save that waits for another copy's append is tried again now and then.
      if (retry_ && !changed_.wait_for(lock, RetryEvery, woken)) {
        pending_ = std::move(retry_);
        retry_.reset();
        reportTo_ = retryReportTo_;
      }
      changed_.wait(lock, woken);
      if (!pending_) return;
      std::optional<WriteJob> job = std::move(pending_);
      pending_.reset();
      busy_ = true;
      const std::uint64_t ticket = submitted_;
      const HWND reportTo = reportTo_;
      reportTo_ = nullptr;
      const std::function<void()> pause = pause_;
      lock.unlock();
      if (pause) pause();
      const DWORD err = Write(*job);
      lock.lock();
      if (err == OtherCopySaving) {
        // Made again later, in a newer save when one comes: its result then goes to the window.
        if (pending_) {
          pending_->changedFrom = std::min(pending_->changedFrom, job->changedFrom);
          pending_->backupDue = pending_->backupDue || job->backupDue;
        } else {
          retry_ = std::move(job);
          retryReportTo_ = reportTo ? reportTo : MainDialog;
        }
      }
      job.reset();  // the snapshot's bytes are free for the history to change again
      busy_ = false;
      done_ = ticket;
      lastError_ = err;
      changed_.notify_all();
      if (reportTo && err != OtherCopySaving) PostMessageW(reportTo, WM_HistoryWritten, err, 0);
    }
  }

  // On the writer thread alone (Know waits until it is idle).
  DWORD Write(const WriteJob& job) {
    const std::string_view bytes(job.bytes.Data(), job.bytes.Size());
    HistoryDisk disk(job.path, true);
    // The backup's records lie beside the history it was the backup of: it goes first.
    if (job.path != historyPath_ || job.backup != backupPath_) RetireBackup();
    if (job.path != historyPath_) RetireHistory();
    if (outside_ && outside_->path != job.path) outside_.reset();  // memory goes whole elsewhere
    historyPath_ = job.path;
    backupPath_ = job.backup;
    backupOf_ = job.path;
    // While another program's version waits to be read, nothing is written over it: the
    // change adds to the one held back.
    if (outside_) {
      outside_->changedFrom = std::min(outside_->changedFrom, job.changedFrom);
      return FileChangedByOther;
    }
    const SaveResult saved = SaveThrough(disk, history_, bytes, job.changedFrom);
    if (!disk.TornFile().empty()) tornKept_ = disk.TornFile();
    // A change that needs a whole rewrite waits while no temporary name is free; the end asks
    // about it (see EndHistoryWrites).
    if (saved.way == SaveWay::Failed && saved.error == NoTemporaryNameFree) {
      if (!rewriteWaits_) {
        rewriteWaits_ = true;
        rewriteSize_ = bytes.size();
        sinceRewrite_ = HistoryBuffer::NothingChanged;
      } else {
        sinceRewrite_ = std::min(sinceRewrite_, job.changedFrom);
      }
    } else if (saved.way != SaveWay::OtherCopyAppending) {
      rewriteWaits_ = false;
    }
    if (saved.way == SaveWay::OtherCopyAppending) return OtherCopySaving;
    if (saved.way == SaveWay::ChangedByOther) {
      outside_ = OutsideChange{job.path, saved.held, job.changedFrom};
      return FileChangedByOther;
    }
    if (saved.way == SaveWay::ReplacedUnderOther) {
      if (saved.other.keptAside) otherKept_ = disk.OtherKept();
      // Records another program appended while this save was made lie on top of its bytes:
      // the window reads the file again, and what memory holds beyond them goes on top.
      if (saved.other.theirs) {
        outside_ = OutsideChange{job.path, saved.held, HistoryBuffer::NothingChanged};
        return FileChangedByOther;
      }
    }
    backupChangedFrom_ = std::min(backupChangedFrom_, job.changedFrom);
    if (saved.way == SaveWay::Failed) return saved.error;
    // A save that found nothing to write makes no backup either: nothing was written.
    if (!job.backupDue || saved.way == SaveWay::Unchanged) return 0;
    if (!BackupNameUsable(job.backup)) return 0;  // noted; the backup waits for a plain name
    HistoryDisk backup(job.backup, job.path);
    const SaveResult copied =
        SaveThrough(backup, backup_, bytes, backupChangedFrom_, OtherWrite::Overwritten);
    if (copied.way == SaveWay::Failed) return copied.error;
    backupChangedFrom_ = HistoryBuffer::NothingChanged;
    return 0;
  }

  // The program is done with a file it wrote: its records go. While the program vouches for
  // the file, they describe the file as it left it (they stay between saves, so that the next
  // append needs no flush before it); after a failed save they may be of an append that is cut
  // off, and stay for the next load to repair.
  static void Retire(HistoryDisk&& disk, KnownFile& known) {
    if (known.valid)
      disk.RemoveIntent();
    else
      disk.RemoveClearedIntent();
    known = KnownFile{};
  }
  void RetireHistory() {
    if (!historyPath_.empty()) Retire(HistoryDisk(historyPath_, false), history_);
  }
  // The backup's records lie in the intent file of the history it was last made from.
  void RetireBackup() {
    if (!backupPath_.empty()) Retire(HistoryDisk(backupPath_, backupOf_), backup_);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<WriteJob> pending_;
  bool busy_ = false;
  bool stop_ = false;
  HWND reportTo_ = nullptr;
  std::uint64_t submitted_ = 0;
  std::uint64_t done_ = 0;
  DWORD lastError_ = 0;
  std::function<void()> pause_;
  std::thread thread_;
  // What the writer last left on disk, and what changed in the history since the last backup.
  std::wstring historyPath_, backupPath_, backupOf_;
  KnownFile history_, backup_;
  std::size_t backupChangedFrom_ = 0;
  std::optional<OutsideChange> outside_;
  std::wstring otherKept_, tornKept_;
  // A save that waits for another copy's append, and where its result goes.
  std::optional<WriteJob> retry_;
  HWND retryReportTo_ = nullptr;
  // A rewrite that no free temporary name let be made: memory's size then, and the lowest byte
  // any change since wrote.
  bool rewriteWaits_ = false;
  std::size_t rewriteSize_ = 0;
  std::size_t sinceRewrite_ = HistoryBuffer::NothingChanged;
  static constexpr std::chrono::milliseconds RetryEvery{100};
};

HistoryWriter& Writer() {
  static HistoryWriter writer;
  return writer;
}

// On the window's thread, once the writer has held a save back because another program had
// written the file: the file is read again and the program's change made on top, and the
// window is told to show the history as it now stands.
void MergeOutsideChange() {
  if (!Writer().HoldsOutsideChange()) return;
  if (LoadHistoryFile() && MainDialog) SendMessageW(MainDialog, WM_HistoryReloaded, 0, 0);
}

// A version of another program's that a save kept aside, written while it saved: the user is
// told where.
void TellOtherKept() {
  if (const std::wstring kept = Writer().TakeOtherKept(); !kept.empty()) TellOtherVersionKept(kept);
}

// The cut-off part of another copy's append that a save kept aside: told once the save is made.
void TellTornKept() {
  if (const std::wstring torn = Writer().TakeTornKept(); !torn.empty()) TellTornFile(torn);
}

}  // namespace

std::optional<OutsideChange> TakeOutsideChange() {
  return Writer().TakeOutsideChange();
}

void HoldOutsideChange(OutsideChange change) {
  Writer().HoldOutsideChange(std::move(change));
}

void KnowHistoryFile(const std::wstring& path, const KnownFile& file) {
  Writer().Know(path, file);
}

void RetireWrittenFiles() {
  Writer().End();
}

void WaitForHistoryWrites() {
  Writer().WaitUntilIdle();
}

void EndHistoryWrites() {
  for (;;) {
    // A save that another program's write held back is made on top of theirs first.
    if (Writer().HoldsOutsideChange()) LoadHistoryFile();
    // One that waits for another copy's append waits a while more; then the user says.
    if (!Writer().RetryWaits(std::chrono::seconds(20))) break;
    if (Writer().HoldsOutsideChange()) continue;
    if (MessageBoxW(nullptr,
                    L"Another copy of Scrapkeep is still saving into the history file. The last "
                    L"changes of this copy are not saved yet: they are saved once it is done.\r\n"
                    L"\r\nRetry waits for it again; Cancel ends without them.",
                    L"Scrapkeep", MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY)
      break;
  }
  // A change that waits for a free temporary name is not lost without a word: the user may free
  // one and try again; otherwise the records captured since are appended, where they can be.
  while (const std::optional<std::pair<std::size_t, bool>> waiting = Writer().WaitingRewrite()) {
    const std::wstring path = HistoryPath();
    const std::wstring file = FinalTarget(path);
    const std::string_view bytes = History.Bytes();
    const bool appendable =
        waiting->second && History.ChangedFrom() >= waiting->first &&
        bytes.size() > waiting->first &&
        bytes.substr(waiting->first, RecordSeparatorBytes.size()) == RecordSeparatorBytes;
    const std::wstring text =
        L"Scrapkeep's last change to the history file\r\n" + UserPath(file) +
        L"\r\nis not saved: every name for its temporary file, from " +
        UserPath(TemporaryName(file, 1)) + L" to ." +
        TemporaryName(L"", TemporaryNames).substr(1) + L", is taken by something Scrapkeep did not make.\r\n\r\nFree one of those names and "
        L"choose Retry to save it. Cancel ends without it" +
        (appendable ? L"; the records captured since are added to the file."
                    : L": the file keeps what was saved before.");
    if (MessageBoxW(nullptr, text.c_str(), L"Scrapkeep", MB_RETRYCANCEL | MB_ICONEXCLAMATION) ==
        IDRETRY) {
      SaveHistory();
      continue;
    }
    if (appendable)
      if (const DWORD err = Writer().AppendOnTop(path, bytes, waiting->first))
        ReportSystemError(err, "SaveHistory");
    break;
  }
  Writer().End();
}

void SaveHistory() {
  Trace("SAVEHISTORY");
  if (!KeepUnreadFile("SaveHistory")) return;
  // Through the writer like every save, after those handed to it before.
  const DWORD err = Writer().WaitFor(Writer().Submit(TakeWriteJob(), nullptr));
  TellOtherKept();
  if (err == FileChangedByOther)
    MergeOutsideChange();
  else if (err && err != NoTemporaryNameFree && err != OtherCopySaving)  // told otherwise, or
    ReportSystemError(err, "SaveHistory");                                 // saved later
  TellTornKept();
  TellLeftAlone();
}

void SaveHistoryLater() {
  Trace("SAVEHISTORY");
  if (!MainDialog) {
    SaveHistory();
    return;
  }
  if (!KeepUnreadFile("SaveHistory")) return;
  Writer().Submit(TakeWriteJob(), MainDialog);
}

void SetHistoryWritePauseForTesting(std::function<void()> pause) {
  Writer().SetPause(std::move(pause));
}

void AbandonHistoryWritesForTesting() {
  Writer().Abandon();
}

void OnHistoryWritten(unsigned long error) {
  TellOtherKept();
  if (error == FileChangedByOther)
    MergeOutsideChange();
  else if (error && error != NoTemporaryNameFree)  // told by the note instead, once
    ReportSystemError(error, "SaveHistory");
  TellTornKept();
  TellLeftAlone();
}

}  // namespace scrapkeep
