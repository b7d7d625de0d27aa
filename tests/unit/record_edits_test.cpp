#include "history/record_edits.h"

#include <gtest/gtest.h>

#include <cstring>

#include "history/history_buffer.h"
#include "history/history_format.h"
#include "history_index.h"

namespace scrapkeep {
namespace {

std::vector<std::string> ElementsOf(const HistoryBuffer& h) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < h.ElementCount(); ++i) out.emplace_back(h.Element(i));
  return out;
}

// The same elements, bytes and line counts, and an index that a fresh load of the bytes makes.
void ExpectSame(const HistoryBuffer& h, const HistoryBuffer& want) {
  EXPECT_EQ(ElementsOf(h), ElementsOf(want));
  EXPECT_EQ(h.Bytes(), want.Bytes());
  ExpectIndexOfAFreshLoad(h);
}

// A history whose records are plain names, so that orders read at a glance; some have lines.
HistoryBuffer Names(const std::vector<std::string>& names) {
  HistoryBuffer h = HistoryBuffer::FromFile("preamble");
  for (const auto& name : names) h.Append(name);
  return h;
}

struct RemoveCase {
  std::vector<int> numbers;
  int removed;
  std::vector<std::string> result;
};

class RemoveRecordsTable : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveRecordsTable, RemovesTheMarkedRecordsAtOnce) {
  const RemoveCase& c = GetParam();
  HistoryBuffer h = Names({"a", "b\r\nb2", "c", "d\r\n", "e"});
  EXPECT_EQ(h.RemoveMany(c.numbers), c.removed);
  ExpectSame(h, Names(c.result));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveRecordsTable,
    ::testing::Values(
        // Numbers are those before the removal: 3 and 5 go, not 3 and then the new 5.
        RemoveCase{{3, 5}, 2, {"a", "b\r\nb2", "d\r\n"}},
        RemoveCase{{5, 3}, 2, {"a", "b\r\nb2", "d\r\n"}},    // any order
        RemoveCase{{1, 2, 3, 4, 5}, 5, {}},                  // all: the preamble stays
        RemoveCase{{2, 2, 2}, 1, {"a", "c", "d\r\n", "e"}},  // repeats count once
        RemoveCase{{0, -1, 6, 100}, 0, {"a", "b\r\nb2", "c", "d\r\n", "e"}},  // out of range
        RemoveCase{{0, 1, 6}, 1, {"b\r\nb2", "c", "d\r\n", "e"}},
        RemoveCase{{}, 0, {"a", "b\r\nb2", "c", "d\r\n", "e"}}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(RecordEdits, RemoveRecordsOfAnEmptyHistory) {
  HistoryBuffer h;
  EXPECT_EQ(h.RemoveMany({1}), 0);
  ExpectSame(h, HistoryBuffer::FromFile(""));
}

TEST(RecordEdits, RemoveRecordMovesTheLaterOnesDown) {
  HistoryBuffer h = Names({"a", "b", "c"});
  h.Remove(2);
  ExpectSame(h, Names({"a", "c"}));
  h.Remove(2);  // the last one
  ExpectSame(h, Names({"a"}));
  h.Remove(0);  // the preamble is not a record
  h.Remove(2);
  ExpectSame(h, Names({"a"}));
}

struct MoveCase {
  int r;
  std::vector<std::string> result;
};

class MoveToEndTable : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveToEndTable, MovesOneRecordToTheEnd) {
  HistoryBuffer h = Names({"1", "2\r\nx", "3", "4", "5"});
  h.MoveToEnd(GetParam().r);
  ExpectSame(h, Names(GetParam().result));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MoveToEndTable,
    ::testing::Values(MoveCase{2, {"1", "3", "4", "5", "2\r\nx"}},
                      MoveCase{1, {"2\r\nx", "3", "4", "5", "1"}},
                      MoveCase{5, {"1", "2\r\nx", "3", "4", "5"}},  // already last
                      MoveCase{0, {"1", "2\r\nx", "3", "4", "5"}},  // no record
                      MoveCase{6, {"1", "2\r\nx", "3", "4", "5"}}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(RecordEdits, ReplaceTruncateAndClearKeepTheIndex) {
  HistoryBuffer h = Names({"a", "b", "c"});
  h.Replace(2, "longer\r\ntext\r\n");
  ExpectSame(h, Names({"a", "longer\r\ntext\r\n", "c"}));
  h.Replace(1, "");
  ExpectSame(h, Names({"", "longer\r\ntext\r\n", "c"}));
  h.Truncate(2);
  ExpectSame(h, Names({"", "longer\r\ntext\r\n"}));
  h.Truncate(5);  // more than there are: nothing changes
  ExpectSame(h, Names({"", "longer\r\ntext\r\n"}));
  h.Clear();
  ExpectSame(h, HistoryBuffer());
  h.Append("again");
  EXPECT_EQ(h.Bytes(), std::string(RecordSeparatorBytes) + "again");
}

TEST(RecordEdits, ASnapshotKeepsItsBytesWhateverTheHistoryDoes) {
  HistoryBuffer h = Names({"a", "b", "c"});
  const HistorySnapshot before = h.Snapshot();
  const std::string bytes(h.Bytes());
  h.Remove(1);
  h.Append(std::string(100000, 'x'));  // moves the history to a larger block
  h.MoveToEnd(1);
  h.Replace(1, "changed");
  h.Truncate(1);
  EXPECT_EQ(std::string(before.Data(), before.Size()), bytes);
  const HistorySnapshot after = h.Snapshot();
  h.Append("more");  // bytes past a snapshot's end do not change it
  EXPECT_EQ(std::string(after.Data(), after.Size()),
            "preamble" + std::string(RecordSeparatorBytes) + "changed");
}

const std::string Stamp = "03-07-2024  14:05:09";
const std::string Sep(RecordSeparatorBytes);

struct ShapeCase {
  const char* name;
  std::string file;
  std::uint32_t maxLines;
  std::vector<std::uint32_t> odd;
};

class ShapeTable : public ::testing::TestWithParam<ShapeCase> {};

// The load finds the most line breaks of a record and the records whose first 20 bytes are not
// a stamp's shape, which the layout measures one by one.
TEST_P(ShapeTable, LoadFindsTheLongestRecordAndTheOddStamps) {
  const ShapeCase& c = GetParam();
  const HistoryBuffer h = HistoryBuffer::FromFile(c.file);
  EXPECT_EQ(h.MaxLineCount(), c.maxLines);
  EXPECT_EQ(h.OddStamps(), c.odd);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ShapeTable,
    ::testing::Values(
        ShapeCase{"empty", "", 0, {}},
        ShapeCase{"preamble_alone_is_no_record", "odd\r\n\r\n", 0, {}},
        ShapeCase{"regular", Sep + Stamp + "--\r\na" + Sep + Stamp + "--\r\nb\r\nc\r\n", 3, {}},
        ShapeCase{"stamp_without_anything_after", Sep + Stamp, 0, {}},
        ShapeCase{"shorter_than_a_stamp", Sep + "03-07-2024  14:05:0" + Sep + Stamp, 0, {1}},
        ShapeCase{"letter_for_a_digit", Sep + "03-07-2024  14:05:0x\r\n", 1, {1}},
        ShapeCase{"digit_for_a_blank", Sep + "03-07-2024 014:05:09\r\n", 1, {1}},
        ShapeCase{"high_byte_for_a_digit",
                  Sep + "\xb9"
                        "03-07-2024  14:05:0\r\n",
                  1,
                  {1}},
        ShapeCase{"colon_for_a_dash", Sep + "03:07-2024  14:05:09", 0, {1}},
        ShapeCase{"empty_records", Sep + Sep + Stamp + Sep, 0, {1, 3}},
        ShapeCase{
            "lone_breaks_are_no_lines", Sep + Stamp + "\r\r\n\n\r" + Sep + "x\r\n\r\n", 2, {2}}),
    [](const auto& info) { return std::string(info.param.name); });

// Read in pieces, the history indexes as when read at once, wherever a piece ends: inside a
// separator, between CR and LF, inside a stamp.
TEST(RecordEdits, IndexedInPiecesAsAtOnce) {
  const std::string file = "pre\r" + Sep + Stamp + "--\r\none\r\n" + Sep + "odd\r\r\n" + Sep +
                           Stamp + Sep + "\r\n-.-.-.-." + Sep + Stamp + "\r\nlast\r";
  const HistoryBuffer whole = HistoryBuffer::FromFile(file);
  for (std::size_t cut = 0; cut <= file.size(); ++cut) {
    for (std::size_t step : {std::size_t{1}, std::size_t{7}, file.size()}) {
      HistoryBuffer h;
      char* out = h.BeginLoad(file.size(), 0);
      std::memcpy(out, file.data(), file.size());
      // The first `cut` bytes arrive at once, then the rest `step` bytes at a time.
      h.IndexLoaded(cut);
      for (std::size_t at = cut; at < file.size(); at += step) h.IndexLoaded(at);
      h.FinishLoad(file.size());
      ExpectSame(h, whole);
      ASSERT_EQ(ElementsOf(h), ElementsOf(whole)) << "cut " << cut << " step " << step;
      for (std::size_t i = 0; i < h.ElementCount(); ++i)
        ASSERT_EQ(h.LineCount(i), whole.LineCount(i)) << "cut " << cut << " element " << i;
      ASSERT_EQ(h.OddStamps(), whole.OddStamps()) << "cut " << cut;
    }
  }
}

// Appends keep the shapes as a load of the bytes would find them, and so does every other edit.
TEST(RecordEdits, EditsKeepTheShapes) {
  HistoryBuffer h = HistoryBuffer::FromFile(Sep + Stamp + "\r\na");
  h.Append(Stamp + "\r\n1\r\n2\r\n");
  h.Append("hand-edited\r\n");
  EXPECT_EQ(h.MaxLineCount(), 3u);
  EXPECT_EQ(h.OddStamps(), (std::vector<std::uint32_t>{3}));
  ExpectSame(h, HistoryBuffer::FromFile(h.Bytes()));
  h.MoveToEnd(2);
  EXPECT_EQ(h.OddStamps(), (std::vector<std::uint32_t>{2}));
  h.Remove(3);
  EXPECT_EQ(h.MaxLineCount(), 1u);
  h.Replace(1, "x");
  EXPECT_EQ(h.OddStamps(), (std::vector<std::uint32_t>{1, 2}));
  h.Truncate(1);
  EXPECT_EQ(h.OddStamps(), (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(h.MaxLineCount(), 0u);
  h.Clear();
  EXPECT_TRUE(h.OddStamps().empty());
}

TEST(RecordEdits, LinesOfARecord) {
  const std::string record = "stamp\r\none\r\n\r\nthree\r\r\n";
  EXPECT_EQ(CountLineBreaks(record), 4u);
  EXPECT_EQ(RecordLine(record, 0), "stamp");
  EXPECT_EQ(RecordLine(record, 1), "one");
  EXPECT_EQ(RecordLine(record, 2), "");
  EXPECT_EQ(RecordLine(record, 3), "three\r");
  EXPECT_EQ(RecordLine(record, 4), "");
  EXPECT_EQ(RecordLine(record, 5), "");
  EXPECT_EQ(RecordContentBytes(record), "one\r\n\r\nthree\r\r\n");
  EXPECT_EQ(RecordContentBytes("no break"), "");
}

const std::wstring Header =
    std::wstring(L"03-07-2024  14:05:09") + std::wstring(66, L'-') + L"\r\n";

struct RewrapCase {
  std::wstring content;
  int width;
  std::wstring wrapped;
};

class RewrapTable : public ::testing::TestWithParam<RewrapCase> {};

TEST_P(RewrapTable, JoinsTheLinesAndWrapsBehindTheHeader) {
  const RewrapCase& c = GetParam();
  EXPECT_EQ(RewrapRecord(Header + c.content, c.width), Header + c.wrapped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RewrapTable,
    ::testing::Values(RewrapCase{L"short", 80, L"short"},                        // nothing to do
                      RewrapCase{L"one\r\ntwo\r\nthree", 80, L"one two three"},  // short lines join
                      RewrapCase{L"aaaa\r\nbbbb\r\ncccc", 9,
                                 L"aaaa bbbb\r\ncccc"},                         // and wrap again
                      RewrapCase{L"  indented\r\nline", 80, L"indented line"},  // leading blanks go
                      RewrapCase{L"", 80, L""},                                 // empty content
                      RewrapCase{L"\r\n\r\n", 80, L""},                         // blank lines only
                      RewrapCase{L"end\r\n", 80, L"end "},                      // a last line break
                      RewrapCase{L"a\rb\nc", 80, L"a\rb\nc"},     // lone CR and LF stay
                      RewrapCase{L"one\r\ntwo", 0, L"one two"}),  // width 0: no wrap
    [](const auto& info) { return std::to_string(info.index); });

TEST(RecordEdits, RewrapKeepsAStampThatLooksLikeContent) {
  // Only the first CR LF ends the header; a rule line of another length is kept as it was.
  const std::wstring record = L"stamp ---\r\nx\r\ny";
  EXPECT_EQ(RewrapRecord(record, 80), L"stamp ---\r\nx y");
}

TEST(RecordEdits, RewrapLeavesARecordWithoutLineBreakAlone) {
  // Possible only in a hand-edited file: there is no content, and the text must not be lost.
  EXPECT_EQ(RewrapRecord(L"no line break at all", 5), L"no line break at all");
  EXPECT_EQ(RewrapRecord(L"", 5), L"");
}

}  // namespace
}  // namespace scrapkeep
