// A history edited and saved as the program does, over a file in memory that other programs
// write, whose writes fail and whose process dies: after every save the file must hold the
// history's bytes, and after every death the next load must find every saved record whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "history/append_journal.h"
#include "history/history_buffer.h"
#include "memory_save_target.h"

namespace testsupport {

struct SequenceCounts {
  int appended = 0, replaced = 0, unchanged = 0, failed = 0, repaired = 0;
  int appendedUnknown = 0;  // appends to a file the save could not vouch for, read back
};

// Runs `steps` steps, each chosen by next(); returns an empty text or what went wrong.
inline std::string RunSaveSequence(const std::function<unsigned()>& next, int steps,
                                   SequenceCounts* counts = nullptr) {
  using namespace scrapkeep;
  SequenceCounts local;
  SequenceCounts& c = counts ? *counts : local;
  MemorySaveTarget disk;
  disk.clocks = SystemClocks{1798900000000, 3600000};
  KnownFile known;
  HistoryBuffer h;
  std::string saved;  // what the file held after the last save that succeeded
  bool savedValid = false;
  const auto noFaults = [&] {
    disk.appendFailsAfter.reset();
    disk.appendDies = disk.truncateFails = disk.replaceFails = disk.intentFails = false;
    disk.flushFails = false;
    disk.otherWritesFirst.reset();
    disk.otherAppendsAfter.reset();
    disk.otherWritesDuringReplace = nullptr;
  };
  // The next start: repair, then load what the file holds.
  // `pending`: the bytes of a save that died once its append was whole.
  const auto restart = [&](std::string_view pending = {}) -> std::string {
    noFaults();
    // Sometimes the power failed: clears that were not flushed are lost, and the system
    // starts again; otherwise the process was killed, or ended.
    if (next() % 2) {
      disk.LoseUndurableClear();
      disk.Restart(60000);
    } else {
      disk.Wait(1000);
    }
    const RepairResult repair = RepairAppend(disk);
    if (repair.way == RepairWay::Cut) ++c.repaired;
    if (disk.HasRecord()) return "an intent outlived the repair";
    const std::string bytes = disk.file.value_or("");
    if (savedValid && bytes != saved && (pending.empty() || bytes != pending))
      return "the load did not find the last saved bytes";
    saved = bytes;
    h = HistoryBuffer::FromFile(bytes);
    h.ForgetChanges();
    FileState state;
    known = KnownFile{};
    known.valid = disk.State(state);
    known.state = state;
    // Sometimes the start does not vouch for the file, as for the backup after a start.
    if (next() % 2) known = KnownFile{};
    return {};
  };
  int record = 0;
  for (int step = 0; step < steps; ++step) {
    const unsigned op = next() % 16;
    const int n = h.RecordCount();
    const int r = n ? 1 + static_cast<int>(next() % static_cast<unsigned>(n)) : 0;
    bool appendOnly = false;
    switch (op) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
      case 5: {
        const unsigned count = 1 + next() % 3;  // captures that coalesce into one save
        for (unsigned k = 0; k < count; ++k)
          h.Append("stamp\r\n" + std::string(next() % 40, static_cast<char>('a' + record++ % 26)));
        appendOnly = true;
        break;
      }
      case 6:
        h.Replace(static_cast<std::size_t>(r), "re\r\n" + std::string(next() % 9, 'w'));
        break;
      case 7:
        h.Remove(r);
        break;
      case 8:
        h.RemoveMany({r, r / 2 + 1});
        break;
      case 9:
        h.MoveToEnd(r);
        break;
      case 10:
        h.Truncate(static_cast<int>(next() % static_cast<unsigned>(n + 2)));
        break;
      case 11:
        if (next() % 4 == 0) h.Clear();
        break;
      case 12: {
        std::string other = disk.file.value_or("");
        other.insert(other.size() / 2, "by hand");
        disk.WriteByOther(other);
        break;
      }
      case 13: {
        // A fault in the save that follows a capture.
        h.Append("stamp\r\nfaulty " + std::to_string(record++));
        appendOnly = true;
        switch (next() % 7) {
          case 6:
            disk.flushFails = true;
            break;
          case 5:
            disk.otherWritesFirst = std::string(next() % 50, 'o');
            break;
          case 0:
            disk.appendFailsAfter = next() % 30;
            break;
          case 1:
            disk.appendFailsAfter = next() % 30;
            disk.truncateFails = true;
            break;
          case 2:
            disk.intentFails = true;
            break;
          case 3:
            disk.replaceFails = true;
            break;
          default:
            disk.appendFailsAfter = next() % 30;
            disk.appendDies = true;
            break;
        }
        break;
      }
      case 14: {
        // A start: whatever the last run left is repaired and loaded.
        if (const std::string fault = restart(); !fault.empty()) return fault;
        break;
      }
      default:
        break;  // a save with nothing changed
    }
    bool fileAsLeft = known.valid && disk.file.has_value();
    const std::size_t changedFrom = h.ChangedFrom();
    h.ForgetChanges();
    SaveResult result;
    try {
      result = SaveThrough(disk, known, h.Bytes(), changedFrom);
    } catch (const Killed&) {
      std::string record;
      if (!disk.durableIntent || NewestIntent(*disk.durableIntent, record) != FrameKind::Record)
        return "an append began without a record of it on disk";
      if (const std::string fault = restart(h.Bytes()); !fault.empty()) return fault;
      continue;
    }
    noFaults();
    if (result.way == SaveWay::ChangedByOther) {
      // Another program's version stands: nothing of it was written over, and nothing beside
      // it would cut it. The program reads it again and makes its change on top, or, when it
      // cannot, keeps that version aside and writes its own.
      if (disk.HasRecord()) return "records stayed beside another program's file";
      fileAsLeft = false;
      if (!disk.file) return "a missing file was taken for another program's";
      const std::optional<std::string_view> added =
          ChangeOnTop(h.Bytes(), result.held, changedFrom);
      if (added) {
        const std::string other = *disk.file;
        h = HistoryBuffer::FromFile(other + std::string(*added));
        FileState state;
        known = KnownFile{};
        known.valid = disk.State(state);
        known.state = state;
        result = SaveThrough(disk, known, h.Bytes(), other.size());
      } else {
        known = KnownFile{};
        result = SaveThrough(disk, known, h.Bytes(), changedFrom);
      }
      h.ForgetChanges();
      if (result.way == SaveWay::ChangedByOther) return "the file changed twice";
    }
    switch (result.way) {
      case SaveWay::Failed:
        ++c.failed;
        if (known.valid) return "a failed save left the file known";
        break;
      case SaveWay::Appended:
        ++c.appended;
        break;
      case SaveWay::Replaced:
        ++c.replaced;
        break;
      case SaveWay::Unchanged:
        ++c.unchanged;
        break;
      case SaveWay::ChangedByOther:
        break;
      case SaveWay::OtherCopyAppending:
        return "waited for another copy, with none there";
      case SaveWay::ReplacedUnderOther:
        ++c.replaced;
        // Their appended records on top: the program reads them as the window does.
        if (result.other.theirs) h = HistoryBuffer::FromFile(disk.file.value_or(""));
        h.ForgetChanges();
        break;
    }
    if (result.way == SaveWay::Failed) {
      // A file the failed save left changed (the cut-back failed too, or the append was whole
      // but its record could not be flushed): the next start must find the saved bytes.
      if (savedValid && disk.file != saved)
        if (const std::string fault = restart(h.Bytes()); !fault.empty()) return fault;
      continue;
    }
    if (disk.file != std::string(h.Bytes())) return "the file differs from memory";
    // The records left beside the file describe it: a start now, after a power failure or not,
    // cuts nothing.
    if (!RepairCutsNothing(disk)) return "the records beside a saved file would cut it";
    // A file the save vouched for is appended to only after appends; one it read back only
    // when it held the first bytes of memory's, which the comparison above bears out.
    if (result.way == SaveWay::Appended && fileAsLeft && !appendOnly && changedFrom < saved.size())
      return "an edit was appended";
    if (result.way == SaveWay::Appended && !fileAsLeft) ++c.appendedUnknown;
    if (appendOnly && fileAsLeft && op != 13 && result.way != SaveWay::Appended)
      return "a capture rewrote the file";
    saved = std::string(h.Bytes());
    savedValid = true;
  }
  return {};
}

}  // namespace testsupport
