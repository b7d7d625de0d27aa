// A file and its intent record held in memory, with faults to order: a write that fails part
// way, a cut-back that fails, and a process that dies in the middle of an append.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "history/append_journal.h"

namespace testsupport {

// Thrown where the process would have died.
struct Killed {};

class MemorySaveTarget : public scrapkeep::SaveTarget {
 public:
  std::optional<std::string> file;    // none: no file
  std::optional<std::string> intent;  // the intent file's bytes
  // The intent file as the disk holds it: a write not flushed leaves what was there before,
  // which a power failure brings back (LoseUndurableClear).
  std::optional<std::string> durableIntent;
  std::vector<std::string> keptAside;
  std::uint64_t clock = 1;  // every write of the file moves its last-write time
  // The system's clocks; none: not known.
  std::optional<scrapkeep::SystemClocks> clocks;
  // Faults for the next write: the append writes this many bytes and then fails (or dies).
  std::optional<std::size_t> appendFailsAfter;
  bool appendDies = false;
  bool truncateFails = false;
  bool replaceFails = false;
  bool intentFails = false;
  bool flushFails = false;      // of the intent file, after an append
  bool readFails = false;       // lasting, as for a file another program holds
  bool keepAsideFails = false;  // lasting, as on a disk with no room for a new file
  // Another program writes the file between the save's look at it and its append.
  std::optional<std::string> otherWritesFirst;
  // Another program appends these bytes right after the append's bytes are written.
  std::optional<std::string> otherAppendsAfter;
  // Another program writes the file (the function makes its bytes from the file's) while a
  // replace's new file is being written.
  std::function<std::string(const std::string&)> otherWritesDuringReplace;
  // Versions of another program's kept aside by a replace.
  std::vector<std::string> otherVersions;
  int appends = 0, replaces = 0;
  int intentFlushes = 0;  // flushes of the intent file, with a write or after one
  // The intent writes since its last flush, in their order.
  struct PendingWrite {
    std::size_t at;
    std::string bytes;
  };
  std::vector<PendingWrite> pending;

  void LoseUndurableClear() {
    intent = durableIntent;
    pending.clear();
  }
  // A power failure in the middle of the unflushed intent writes: the disk holds the flushed
  // intent file with the first `bytes` bytes of the later writes, in their order, on top of it.
  void LosePowerTearing(std::size_t bytes) {
    intent = durableIntent;
    for (const PendingWrite& w : pending) {
      const std::size_t n = std::min(bytes, w.bytes.size());
      bytes -= n;
      if (n == 0) break;
      if (!intent) intent = std::string();
      if (intent->size() < w.at + n) intent->resize(w.at + n, '\0');
      intent->replace(w.at, n, w.bytes.substr(0, n));
    }
    pending.clear();
  }
  // The bytes of the intent writes not flushed yet.
  std::size_t PendingBytes() const {
    std::size_t n = 0;
    for (const PendingWrite& w : pending) n += w.bytes.size();
    return n;
  }

  // The newest record the intent file holds, or empty.
  std::string Record() const {
    std::string record;
    if (!intent || scrapkeep::NewestIntent(*intent, record) == scrapkeep::FrameKind::Cleared)
      return {};
    return record;
  }
  bool HasRecord() const { return !Record().empty(); }
  // An intent file holding this record, flushed, as an earlier run left it.
  void SetIntentRecord(const std::string& record) {
    const std::optional<scrapkeep::AppendIntent> parsed = scrapkeep::ParseIntent(record);
    intent = durableIntent = parsed
                                 ? scrapkeep::IntentFileWith(*parsed)
                                 : scrapkeep::FrameIntent(record) + scrapkeep::ClearedIntentFrame();
  }

  // Another program writes the file.
  void WriteByOther(std::string bytes) {
    file = std::move(bytes);
    ++clock;
  }
  // Time goes on by this many milliseconds; across a power failure the system starts again.
  void Wait(std::uint64_t ms) {
    clocks->now += ms;
    clocks->uptime += ms;
  }
  void Restart(std::uint64_t downMs) {
    clocks->now += downMs;
    clocks->uptime = 5000;
  }

  bool Clocks(scrapkeep::SystemClocks& out) override {
    if (!clocks) return false;
    out = *clocks;
    return true;
  }

  bool State(scrapkeep::FileState& out) override {
    if (!file) return false;
    out = {file->size(), clock};
    return true;
  }
  unsigned long Read(std::uint64_t offset, std::size_t size, std::string& out) override {
    if (readFails) return 32;                              // a sharing violation
    if (!file || offset + size > file->size()) return 38;  // reached the end of the file
    out = file->substr(static_cast<std::size_t>(offset), size);
    return 0;
  }
  unsigned long Append(const scrapkeep::FileState& expected, std::string_view bytes,
                       scrapkeep::FileState& after) override {
    if (otherWritesFirst) {
      WriteByOther(*otherWritesFirst);
      otherWritesFirst.reset();
    }
    if (!file || scrapkeep::FileState{file->size(), clock} != expected)
      return scrapkeep::FileChangedByOther;
    ++clock;
    ++appends;
    if (otherAppendsAfter) {
      file->append(bytes);
      after = {file->size(), clock};
      WriteByOther(*file + *otherAppendsAfter);
      otherAppendsAfter.reset();
      return 0;
    }
    if (appendFailsAfter) {
      const std::size_t n = std::min(*appendFailsAfter, bytes.size());
      appendFailsAfter.reset();
      file->append(bytes.substr(0, n));
      if (appendDies) {
        appendDies = false;
        throw Killed{};
      }
      return 112;  // the disk is full
    }
    file->append(bytes);
    after = {file->size(), clock};
    return 0;
  }
  unsigned long Truncate(std::uint64_t size) override {
    if (truncateFails) {
      truncateFails = false;
      return 5;
    }
    if (!file || size > file->size()) return 87;
    file->resize(static_cast<std::size_t>(size));
    ++clock;
    return 0;
  }
  unsigned long Replace(std::string_view bytes, const scrapkeep::KnownFile* was,
                        scrapkeep::ReplaceOutcome& out) override {
    using namespace scrapkeep;
    if (replaceFails) {
      replaceFails = false;
      return 112;
    }
    if (otherWritesDuringReplace) {
      WriteByOther(otherWritesDuringReplace(file.value_or("")));
      otherWritesDuringReplace = nullptr;
    }
    out = ReplaceOutcome{};
    std::string result(bytes);
    if (was && file) {
      // As the disk's replace does, once the file is moved aside.
      const FileState now{file->size(), clock};
      const std::uint64_t from = std::min<std::uint64_t>(AroundFrom(*was), file->size());
      const std::string around =
          file->substr(static_cast<std::size_t>(from), AroundLength(*was, now));
      switch (WhatChanged(*was, now, around)) {
        case Since::AsLeft:
          break;
        case Since::Appended:
          out.theirs = file->size() - was->state.size;
          result += file->substr(static_cast<std::size_t>(was->state.size));
          break;
        case Since::Changed:
          otherVersions.push_back(*file);
          out.keptAside = true;
          break;
      }
    }
    file = std::move(result);
    ++clock;
    ++replaces;
    out.placed = {file->size(), clock};
    return 0;
  }
  unsigned long WriteIntent(std::uint64_t at, std::string_view bytes, bool flush) override {
    if (!intent) intent = std::string();
    const std::size_t from = static_cast<std::size_t>(at);
    const bool fails = intentFails;
    if (fails) {
      intentFails = false;
      bytes = bytes.substr(0, bytes.size() / 2);  // torn, and torn on the disk too
      flush = true;
    }
    if (from == 0 && bytes.size() >= scrapkeep::IntentFileBytes && intent->size() > bytes.size())
      intent->resize(bytes.size());
    if (intent->size() < from + bytes.size()) intent->resize(from + bytes.size(), '\0');
    intent->replace(from, bytes.size(), bytes);
    if (flush) {
      durableIntent = intent;
      pending.clear();
      ++intentFlushes;
    } else {
      pending.push_back({from, std::string(bytes)});
    }
    return fails ? 112 : 0;
  }
  unsigned long FlushIntent() override {
    if (flushFails) {
      flushFails = false;
      return 1117;  // a device error
    }
    durableIntent = intent;
    pending.clear();
    ++intentFlushes;
    return 0;
  }
  bool ReadIntent(std::string& out) override {
    if (!intent) return false;
    out = *intent;
    return true;
  }
  void ClearIntent() override {
    if (!intent) return;
    intent = scrapkeep::ClearedIntentFile();
    pending.push_back({0, *intent});
  }
  unsigned long ClearIntentDurably() override {
    ClearIntent();
    durableIntent = intent;
    pending.clear();
    return 0;
  }
  unsigned long KeepAside(std::string_view bytes) override {
    if (keepAsideFails) return 112;
    keptAside.emplace_back(bytes);
    return 0;
  }
};

// The records beside a file describe it as it is: a start now, after a power failure or not,
// cuts nothing and keeps nothing aside.
inline bool RepairCutsNothing(const MemorySaveTarget& disk) {
  for (const bool powerFails : {false, true}) {
    MemorySaveTarget copy = disk;
    if (powerFails) {
      copy.LoseUndurableClear();
      if (copy.clocks) copy.Restart(60000);
    }
    copy.keptAside.clear();
    scrapkeep::RepairAppend(copy);
    if (copy.file != disk.file || !copy.keptAside.empty()) return false;
  }
  return true;
}

}  // namespace testsupport
