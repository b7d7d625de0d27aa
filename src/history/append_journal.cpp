#include "history/append_journal.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "history/history_format.h"

namespace scrapkeep {

namespace {

constexpr std::string_view IntentHead = "Scrapkeep append\r\n";
// How far apart the start computed from the two clocks may lie within one system start: a
// margin for rounding and the moment between reading them, and what the clocks drift apart
// per millisecond between the record and now (well above any clock's error).
constexpr std::uint64_t BootMarginMs = 2000;
constexpr std::uint64_t BootDriftPer = 500;  // 2 ms a second
// The system's codes for a file, or its folder, not found.
constexpr unsigned long SystemFileNotFound = 2;
constexpr unsigned long SystemPathNotFound = 3;
// Bytes read at a time when a file the program cannot vouch for is compared with memory's.
constexpr std::size_t VerifyPieceBytes = 1u << 20;

std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

std::string Hex8(std::uint32_t v) {
  char buf[8];
  for (int i = 7; i >= 0; --i, v >>= 4) buf[i] = "0123456789abcdef"[v & 15];
  return std::string(buf, 8);
}

// Reads one decimal or hexadecimal field ended by `end`, moving text past both.
template <typename T>
bool TakeNumber(std::string_view& text, T& out, int base, char end) {
  const char* const first = text.data();
  const char* const last = first + text.size();
  const auto [p, ec] = std::from_chars(first, last, out, base);
  if (ec != std::errc() || p == first || p == last || *p != end) return false;
  text.remove_prefix(static_cast<std::size_t>(p - first) + 1);
  return true;
}

bool TakeWord(std::string_view& text, std::string_view word) {
  if (text.substr(0, word.size()) != word) return false;
  text.remove_prefix(word.size());
  return true;
}

// The bytes before `start` that an intent covers.
std::uint64_t BeforeFrom(std::uint64_t start) {
  return start - std::min<std::uint64_t>(start, IntentBeforeBytes);
}

// True when the file holds exactly the first bytes of `bytes`, compared piece by piece. Reads do
// not wear the disk as writes do, so this spares replacing a long file whose bytes still fit.
bool HoldsPrefixOf(SaveTarget& target, const FileState& now, std::string_view bytes) {
  if (now.size > bytes.size()) return false;
  std::string piece;
  for (std::uint64_t at = 0; at < now.size;) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(VerifyPieceBytes, now.size - at));
    if (target.Read(at, n, piece) != 0 || piece != bytes.substr(static_cast<std::size_t>(at), n))
      return false;
    at += n;
  }
  return true;
}

// The last bytes of a file of these bytes, as KnownFile keeps them.
std::string TailOf(std::string_view bytes) {
  return std::string(bytes.substr(bytes.size() - std::min(bytes.size(), TailCheckBytes)));
}

enum class Look { AsLeft, Appended, Changed, Unknown };

// Whether the file is still as the program left it: its size, its last-write time and its last
// bytes; Appended when another program only added whole records after them. Unknown when it
// cannot be looked at (missing, or unreadable). The last bytes are compared with those kept,
// or, when none were kept, with memory's where nothing changed.
Look LookAtFile(SaveTarget& target, const KnownFile& was, std::string_view bytes,
                std::size_t changedFrom) {
  FileState now;
  if (!target.State(now)) return Look::Unknown;
  if (now != was.state) {
    if (now.size <= was.state.size) return Look::Changed;
    std::string around;
    if (target.Read(AroundFrom(was), AroundLength(was, now), around) != 0) return Look::Unknown;
    return WhatChanged(was, now, around) == Since::Appended ? Look::Appended : Look::Changed;
  }
  const std::uint64_t held = was.state.size;
  if (held == 0) return Look::AsLeft;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(held, TailCheckBytes));
  std::string_view expected;
  if (was.tail.size() == n)
    expected = was.tail;
  else if (changedFrom >= held && bytes.size() >= held)
    expected = bytes.substr(static_cast<std::size_t>(held) - n, n);
  else
    return Look::AsLeft;  // nothing to compare the bytes with: the state alone tells
  std::string tail;
  if (target.Read(held - n, n, tail) != 0) return Look::Unknown;
  return tail == expected ? Look::AsLeft : Look::Changed;
}

// What memory holds that another program's version, which took the place of the file the
// program left, lacks: the bytes after the file's size as the program left it, or, since the
// program made the file anew, after the size of the one their copy can be from.
std::uint64_t HeldInTheirs(const KnownFile& was) {
  return was.madeFrom ? std::min(*was.madeFrom, was.state.size) : was.state.size;
}

// Another program's version stands: the records beside it describe the file as the program
// left it, which would make a later repair cut the other program's bytes.
SaveResult LeaveToOther(SaveTarget& target, std::uint64_t held) {
  target.ClearIntentDurably();
  SaveResult result;
  result.way = SaveWay::ChangedByOther;
  result.held = held;
  return result;
}

}  // namespace

std::uint64_t AroundFrom(const KnownFile& was) {
  return was.state.size - std::min<std::uint64_t>(was.state.size, was.tail.size());
}

std::size_t AroundLength(const KnownFile& was, const FileState& now) {
  const std::uint64_t from = AroundFrom(was);
  const std::uint64_t to =
      std::min<std::uint64_t>(now.size, was.state.size + RecordSeparatorBytes.size());
  return to > from ? static_cast<std::size_t>(to - from) : 0;
}

Since WhatChanged(const KnownFile& was, const FileState& now, std::string_view around) {
  if (!was.valid) return Since::Changed;
  const std::uint64_t held = was.state.size;
  // The bytes before held as the program left them: those it kept, all of them when the file
  // is shorter than TailCheckBytes (and none for an empty file).
  const bool tailKnown = was.tail.size() == std::min<std::uint64_t>(held, TailCheckBytes);
  if (!tailKnown || around.size() < was.tail.size() ||
      around.substr(0, was.tail.size()) != was.tail)
    return Since::Changed;
  const std::string_view after = around.substr(was.tail.size());
  if (now == was.state && after.empty()) return Since::AsLeft;
  if (now.size > held && after == RecordSeparatorBytes) return Since::Appended;
  return Since::Changed;
}

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc) {
  static const std::array<std::uint32_t, 256> table = MakeCrcTable();
  crc = ~crc;
  for (const char ch : bytes)
    crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::string FormatIntent(const AppendIntent& intent) {
  std::string out(IntentHead);
  out += "start " + std::to_string(intent.start) + "\r\n";
  out += "length " + std::to_string(intent.length) + "\r\n";
  out += "crc " + Hex8(intent.crc) + "\r\n";
  out += "before " + std::to_string(intent.beforeLength) + " " + Hex8(intent.beforeCrc) + "\r\n";
  // Seq 0 is written as the records of one frame were, without it, and read as they are.
  if (intent.seq) out += "seq " + std::to_string(intent.seq) + "\r\n";
  // Records of earlier versions do not carry the system start.
  if (intent.boot)
    out += "boot " + std::to_string(intent.boot) + " " + std::to_string(intent.uptime) + "\r\n";
  // Nor who wrote it.
  if (intent.owner)
    out += "owner " + Hex8(static_cast<std::uint32_t>(intent.owner >> 32)) +
           Hex8(static_cast<std::uint32_t>(intent.owner)) + "\r\n";
  return out;
}

std::optional<AppendIntent> ParseIntent(std::string_view text) {
  const std::string_view whole = text;
  AppendIntent intent;
  if (!TakeWord(text, IntentHead) || !TakeWord(text, "start ") ||
      !TakeNumber(text, intent.start, 10, '\r') || !TakeWord(text, "\nlength ") ||
      !TakeNumber(text, intent.length, 10, '\r') || !TakeWord(text, "\ncrc ") ||
      !TakeNumber(text, intent.crc, 16, '\r') || !TakeWord(text, "\nbefore ") ||
      !TakeNumber(text, intent.beforeLength, 10, ' ') ||
      !TakeNumber(text, intent.beforeCrc, 16, '\r') || !TakeWord(text, "\n"))
    return std::nullopt;
  // The optional fields, each on a line of its own, in their order.
  if (TakeWord(text, "seq ") && (!TakeNumber(text, intent.seq, 10, '\r') || !TakeWord(text, "\n")))
    return std::nullopt;
  if (TakeWord(text, "boot ") &&
      (!TakeNumber(text, intent.boot, 10, ' ') || !TakeNumber(text, intent.uptime, 10, '\r') ||
       !TakeWord(text, "\n")))
    return std::nullopt;
  if (TakeWord(text, "owner ") &&
      (!TakeNumber(text, intent.owner, 16, '\r') || !TakeWord(text, "\n")))
    return std::nullopt;
  if (!text.empty()) return std::nullopt;
  // Exactly the written form: no signs, no leading zeros, nothing torn or added.
  if (FormatIntent(intent) != whole) return std::nullopt;
  return intent;
}

bool SameBoot(const AppendIntent& intent, const SystemClocks& now) {
  if (!intent.boot || now.now < now.uptime || now.uptime < intent.uptime) return false;
  const std::uint64_t boot = now.now - now.uptime;
  const std::uint64_t apart = boot > intent.boot ? boot - intent.boot : intent.boot - boot;
  return apart <= BootMarginMs + (now.uptime - intent.uptime) / BootDriftPer;
}

std::string FrameIntent(std::string_view record) {
  std::string frame(record);
  frame += "check " + Hex8(Crc32(record)) + "\r\n";
  if (frame.size() < IntentFrameBytes) frame.resize(IntentFrameBytes, '\0');
  return frame;
}

std::string ClearedIntentFrame() {
  return std::string(IntentFrameBytes, '\0');
}

FrameKind UnframeIntent(std::string_view frame, std::string& record) {
  record.clear();
  if (frame == ClearedIntentFrame()) return FrameKind::Cleared;
  const std::size_t check = frame.rfind("check ");
  if (check == std::string_view::npos) return FrameKind::Other;
  const std::string_view text = frame.substr(0, check);
  if (FrameIntent(text) != frame) return FrameKind::Other;
  record = std::string(text);
  return FrameKind::Record;
}

std::uint64_t IntentFrameOffset(std::uint64_t seq) {
  return (seq % 2) * IntentFrameBytes;
}

std::string ClearedIntentFile() {
  return std::string(IntentFileBytes, '\0');
}

std::string IntentFileWith(const AppendIntent& intent) {
  std::string file = ClearedIntentFile();
  file.replace(static_cast<std::size_t>(IntentFrameOffset(intent.seq)), IntentFrameBytes,
               FrameIntent(FormatIntent(intent)));
  return file;
}

std::uint64_t IntentPartOffset(IntentPart part) {
  return part == IntentPart::History ? 0 : IntentFileBytes;
}

std::uint64_t IntentSlotOffset(std::uint32_t slot) {
  return std::uint64_t{slot} * IntentSlotBytes;
}

std::string_view IntentSlotOf(std::string_view file, std::uint32_t slot) {
  if (slot == 0 && file.size() <= IntentSlotBytes) return file;
  const std::uint64_t at = IntentSlotOffset(slot);
  if (at >= file.size()) return {};
  return file.substr(static_cast<std::size_t>(at), IntentSlotBytes);
}

std::optional<std::string_view> IntentPartOf(std::string_view file, IntentPart part) {
  if (file.size() == SharedIntentFileBytes)
    return file.substr(static_cast<std::size_t>(IntentPartOffset(part)), IntentFileBytes);
  if (part == IntentPart::History) return file;
  // Longer than the history's frames, but not both parts: no record of the program's.
  if (file.size() > IntentFileBytes) return file;
  return std::nullopt;
}

FrameKind NewestIntent(std::string_view file, std::string& record) {
  record.clear();
  // A file of one frame is one from before records had frames of their own each.
  if (file.size() != IntentFrameBytes && file.size() != IntentFileBytes) {
    record = std::string(file);
    return FrameKind::Other;
  }
  bool other = false;
  std::optional<AppendIntent> newest;
  for (std::size_t at = 0; at < file.size(); at += IntentFrameBytes) {
    std::string text;
    const FrameKind kind = UnframeIntent(file.substr(at, IntentFrameBytes), text);
    const std::optional<AppendIntent> intent =
        kind == FrameKind::Record ? ParseIntent(text) : std::nullopt;
    if (intent && (!newest || intent->seq > newest->seq)) {
      newest = intent;
      record = std::move(text);
    }
    other = other || (kind != FrameKind::Cleared && !intent);
  }
  if (newest) return FrameKind::Record;
  if (!other) return FrameKind::Cleared;
  record = std::string(file);
  return FrameKind::Other;
}

bool ReadIntentRecord(SaveTarget& target, std::string& record) {
  std::string file;
  if (!target.ReadIntent(file)) return false;
  return NewestIntent(file, record) != FrameKind::Cleared;
}

SaveResult SaveThrough(SaveTarget& target, KnownFile& known, std::string_view bytes,
                       std::size_t changedFrom, OtherWrite other) {
  KnownFile was = known;
  // A file the program vouches for that another program has written since is theirs: nothing
  // of it is overwritten. One that cannot be looked at is replaced as before.
  Look look = was.valid ? LookAtFile(target, was, bytes, changedFrom) : Look::Unknown;
  // A file not as the program left it may be another copy's doing: a copy that runs and is
  // inside an append is waited for, and what a copy that has ended left cut off is repaired
  // first, so that neither is taken for another program's records.
  if (look != Look::AsLeft && other == OtherWrite::Stands) {
    const OtherCopies copies = SettleOtherCopies(target);
    if (copies.appending) return {SaveWay::OtherCopyAppending, 0};
    if (!copies.repairs.empty() && was.valid) {
      look = LookAtFile(target, was, bytes, changedFrom);
      // Cut back to where the program left it: only the time says otherwise.
      FileState now;
      if (look == Look::Changed && target.State(now) && now.size == was.state.size) {
        KnownFile cut = was;
        cut.state.lastWrite = now.lastWrite;
        if (LookAtFile(target, cut, bytes, changedFrom) == Look::AsLeft && !cut.tail.empty()) {
          was = cut;
          look = Look::AsLeft;
        }
      }
    }
  }
  known.valid = false;  // until this save has succeeded
  known.covered = false;
  if (was.valid) {
    // Records another program only appended go on top of an edit's bytes, by the replace
    // below; a capture's save lets the window read them, and its records go on top of theirs.
    const bool edit = changedFrom < was.state.size || bytes.size() < was.state.size;
    if (look == Look::Appended && !edit && other == OtherWrite::Stands)
      return LeaveToOther(target, was.state.size);
    if (look == Look::Appended && other == OtherWrite::Overwritten) look = Look::Changed;
    if (look == Look::Changed && other == OtherWrite::Stands)
      return LeaveToOther(target, HeldInTheirs(was));
  }
  // A file the program cannot vouch for is appended to when it holds exactly the first bytes of
  // memory's; never while an intent lies beside it, whose append may have ended torn.
  bool verified = false;
  if (!was.valid) {
    std::string record;
    FileState now;
    const bool recorded = ReadIntentRecord(target, record);
    const bool there = target.State(now);
    verified = !recorded && there && HoldsPrefixOf(target, now, bytes);
    if (verified) {
      was.valid = true;
      was.state = now;
      look = Look::AsLeft;
    }
    // A file the program made anew that no longer holds what it wrote there is another
    // program's, put in its place: it stands, and every byte of memory's since goes on top.
    if (!verified && !recorded && there && now.size > 0 && was.madeFrom &&
        other == OtherWrite::Stands)
      return LeaveToOther(target, *was.madeFrom);
  }
  const std::uint64_t held = was.state.size;
  const bool append =
      look == Look::AsLeft && (verified || changedFrom >= held) && bytes.size() >= held;
  if (append) {
    const std::string_view added = bytes.substr(static_cast<std::size_t>(held));
    if (added.empty()) {
      known = was;
      known.tail = TailOf(bytes);
      return {SaveWay::Unchanged, 0};
    }
    AppendIntent intent;
    intent.start = held;
    intent.length = added.size();
    intent.crc = Crc32(added);
    const std::size_t from = static_cast<std::size_t>(BeforeFrom(held));
    intent.beforeLength = static_cast<std::uint32_t>(held - from);
    intent.beforeCrc = Crc32(bytes.substr(from, intent.beforeLength));
    intent.seq = was.seq + 1;
    intent.owner = target.Owner();
    // What tells the repair of a later start whether bytes past this append can be a later
    // append of the program's (see RepairAppend).
    SystemClocks clocks;
    if (target.Clocks(clocks) && clocks.now > clocks.uptime) {
      intent.boot = clocks.now - clocks.uptime;
      intent.uptime = clocks.uptime;
    }
    known.seq = intent.seq;
    // Without a flushed record that covers the file, this record is flushed before the append,
    // alone in the file; with one, it goes into the other frame and is flushed after the append,
    // which saves the disk a flush of its own. Either way the disk holds, before any appended
    // byte, a record that tells the repair where the saved bytes end.
    const bool flushFirst = !was.covered;
    const unsigned long written =
        flushFirst ? target.WriteIntent(0, IntentFileWith(intent), true)
                   : target.WriteIntent(IntentFrameOffset(intent.seq),
                                        FrameIntent(FormatIntent(intent)), false);
    // An intent file that cannot be used stops the append, not the save: the file is replaced
    // whole below.
    if (written && written != IntentFileUnusable) return {SaveWay::Failed, written};
    FileState after;
    const unsigned long err = written ? written : target.Append(was.state, added, after);
    if (err == 0) {
      if (!flushFirst)
        if (const unsigned long e = target.FlushIntent()) return {SaveWay::Failed, e};
      // The file as this append left it, taken when it was written: a write of another
      // program's since (or at the same moment, when the size says more) is then told at the
      // next save, and never makes the program stop vouching for its own bytes.
      known.valid = after.size >= bytes.size();
      known.state = {bytes.size(), after.lastWrite};
      known.covered = known.valid;
      known.tail = TailOf(bytes);
      return {SaveWay::Appended, 0};
    }
    // Written by another program just now: nothing was appended, and their version stands.
    if (err == FileChangedByOther && other == OtherWrite::Stands)
      return LeaveToOther(target, LookAtFile(target, was, bytes, changedFrom) == Look::Appended
                                      ? held
                                      : HeldInTheirs(was));
    // Gone between the look and the append (deleted, to be put back by another program): as for
    // a file found gone, it is made anew from memory below.
    const bool gone = err == SystemFileNotFound || err == SystemPathNotFound;
    if (err != FileChangedByOther && err != IntentFileUnusable && !gone) {
      // Cut back at once; when even that fails the records stay for the next load to repair.
      if (target.Truncate(held) == 0) target.ClearIntent();
      return {SaveWay::Failed, err};
    }
    // Written by another program just now, or no record could be written: nothing was
    // appended, and memory's bytes win whole.
  }
  // Beside a file the program cannot vouch for, a record may be of an append whose cut-back
  // failed: it stays until the file is replaced, so that the next load still repairs a replace
  // that fails. Otherwise the records describe the file as it is, and would not describe the
  // new bytes: they are cleared, durably, before the file changes under them.
  std::string record;
  const bool guarding = !was.valid && ReadIntentRecord(target, record);
  if (!guarding)
    if (const unsigned long err = target.ClearIntentDurably()) return {SaveWay::Failed, err};
  // A file the program vouches for is never replaced over a write of another program's that
  // lands while this save is made: the replace looks at it once it has moved it aside.
  const bool guard = was.valid && other == OtherWrite::Stands;
  // A file that has gone is made anew from memory: a copy of the one it was, put back later,
  // lacks what memory held beyond it.
  FileState there;
  if (was.valid && other == OtherWrite::Stands && !target.State(there))
    known.madeFrom = HeldInTheirs(was);
  ReplaceOutcome outcome;
  if (const unsigned long err = target.Replace(bytes, guard ? &was : nullptr, outcome))
    return {SaveWay::Failed, err};
  if (guarding) target.ClearIntentDurably();
  // The file as the replace put it in place, taken before any other program could write it.
  known.state = outcome.placed;
  known.valid = outcome.placed.size == bytes.size();
  known.covered = false;
  known.tail = TailOf(bytes);
  if (outcome.theirs || outcome.keptAside) {
    SaveResult result{SaveWay::ReplacedUnderOther, 0};
    result.held = bytes.size();
    result.other = outcome;
    return result;
  }
  return {SaveWay::Replaced, 0};
}

std::optional<std::string_view> ChangeOnTop(std::string_view bytes, std::uint64_t held,
                                            std::size_t changedFrom) {
  if (changedFrom < held || bytes.size() < held) return std::nullopt;
  const std::string_view added = bytes.substr(static_cast<std::size_t>(held));
  if (!added.empty() && added.substr(0, RecordSeparatorBytes.size()) != RecordSeparatorBytes)
    return std::nullopt;
  return added;
}

RepairResult RepairAppend(SaveTarget& target) {
  RepairResult result;
  std::string text;
  if (!ReadIntentRecord(target, text)) return result;
  // Whatever the repair finds, the records go durably: a record on disk older than the one it
  // read would cut, after a power failure, what the one it read kept.
  const std::optional<AppendIntent> intent = ParseIntent(text);
  FileState now;
  const bool fits = intent && target.State(now) && now.size >= intent->start &&
                    intent->beforeLength == intent->start - BeforeFrom(intent->start);
  const auto drop = [&] {
    target.ClearIntentDurably();
    result.way = RepairWay::Dropped;
    return result;
  };
  if (!fits) return drop();
  // A file that cannot be read now keeps its intent for the next load, and only the bytes
  // before the append are taken for the history.
  const auto unreadable = [&](unsigned long err) {
    result.way = RepairWay::Failed;
    result.error = err;
    result.keepUpTo = intent->start;
    result.tornBytes = now.size - intent->start;
    return result;
  };
  std::string before;
  if (const unsigned long err =
          target.Read(intent->start - intent->beforeLength, intent->beforeLength, before))
    return unreadable(err);
  if (Crc32(before) != intent->beforeCrc) return drop();  // someone else wrote the file
  if (now.size == intent->start) return drop();           // the append never began
  std::string tail;
  if (const unsigned long err =
          target.Read(intent->start, static_cast<std::size_t>(now.size - intent->start), tail))
    return unreadable(err);
  // The append is whole when its bytes are all there as recorded. Bytes past it can be of a
  // later append whose record never reached the disk (lost to a power failure), which ended
  // there torn or whole: the program cannot tell which, so they are kept aside as a torn
  // append's are. Within the system start the record was written in, no record is lost: each
  // append's reaches the system's cache before its first byte, so bytes past the newest
  // record's append are another program's (the program, killed, wrote them no record), and
  // they stay.
  const bool whole = now.size - intent->start >= intent->length &&
                     Crc32(std::string_view(tail).substr(
                         0, static_cast<std::size_t>(intent->length))) == intent->crc;
  if (whole && now.size - intent->start == intent->length) {
    target.ClearIntentDurably();
    result.way = RepairWay::Finished;
    return result;
  }
  SystemClocks clocks;
  if (whole && target.Clocks(clocks) && SameBoot(*intent, clocks)) {
    target.ClearIntentDurably();
    result.way = RepairWay::Outgrown;
    return result;
  }
  result.keepUpTo = whole ? intent->start + intent->length : intent->start;
  result.tornBytes = now.size - result.keepUpTo;
  // Bytes that cannot be kept anywhere else stay where they are: the file is left uncut, and
  // its intent stays for the next load.
  if (const unsigned long err = target.KeepAside(std::string_view(tail).substr(
          static_cast<std::size_t>(result.keepUpTo - intent->start)))) {
    result.way = RepairWay::NotKept;
    result.error = err;
    return result;
  }
  if (const unsigned long err = target.Truncate(result.keepUpTo)) {
    result.way = RepairWay::Failed;
    result.error = err;
    return result;
  }
  target.ClearIntentDurably();
  result.way = RepairWay::Cut;
  return result;
}

OtherCopies SettleOtherCopies(SaveTarget& target, bool repair) {
  OtherCopies result;
  const std::uint64_t owner = target.Owner();
  for (const std::uint32_t slot : target.OtherSlots()) {
    // Records of this copy's own, in a slot it held before, are no other copy's to repair.
    std::string part, record;
    if (owner && target.ReadSlotIntent(slot, part) &&
        NewestIntent(part, record) == FrameKind::Record)
      if (const std::optional<AppendIntent> intent = ParseIntent(record);
          intent && intent->owner == owner)
        continue;
    if (target.TakeSlot(slot)) {
      const RepairResult repaired = repair ? RepairAppend(target) : RepairResult{};
      target.LeaveSlot();
      if (repaired.way != RepairWay::NoIntent) result.repairs.push_back(repaired);
      continue;
    }
    // A copy that runs: its newest record is of the append it is making when the file ends
    // inside that append (or where it begins: its bytes are about to follow).
    FileState now;
    if (!target.ReadSlotIntent(slot, part) || NewestIntent(part, record) != FrameKind::Record)
      continue;
    const std::optional<AppendIntent> intent = ParseIntent(record);
    if (intent && target.State(now) && now.size >= intent->start &&
        now.size - intent->start < intent->length)
      result.appending = true;
  }
  return result;
}

}  // namespace scrapkeep
