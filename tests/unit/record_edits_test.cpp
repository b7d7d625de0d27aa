#include "history/record_edits.h"

#include <gtest/gtest.h>

namespace scrapkeep {
namespace {

// A history whose records are plain names, so that orders read at a glance.
HistoryList Names(std::initializer_list<std::wstring> names) {
  HistoryList h{L"preamble"};
  h.insert(h.end(), names.begin(), names.end());
  return h;
}

struct RemoveCase {
  std::vector<int> numbers;
  int removed;
  HistoryList result;
};

class RemoveRecordsTable : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveRecordsTable, RemovesTheMarkedRecordsAtOnce) {
  const RemoveCase& c = GetParam();
  HistoryList h = Names({L"a", L"b", L"c", L"d", L"e"});
  EXPECT_EQ(RemoveRecords(h, c.numbers), c.removed);
  EXPECT_EQ(h, c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveRecordsTable,
    ::testing::Values(
        // Numbers are those before the removal: 3 and 5 go, not 3 and then the new 5.
        RemoveCase{{3, 5}, 2, Names({L"a", L"b", L"d"})},
        RemoveCase{{5, 3}, 2, Names({L"a", L"b", L"d"})},           // any order
        RemoveCase{{1, 2, 3, 4, 5}, 5, Names({})},                  // all: the preamble stays
        RemoveCase{{2, 2, 2}, 1, Names({L"a", L"c", L"d", L"e"})},  // repeats count once
        RemoveCase{{0, -1, 6, 100}, 0, Names({L"a", L"b", L"c", L"d", L"e"})},  // out of range
        RemoveCase{{0, 1, 6}, 1, Names({L"b", L"c", L"d", L"e"})},
        RemoveCase{{}, 0, Names({L"a", L"b", L"c", L"d", L"e"})}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(RecordEdits, RemoveRecordsOfAnEmptyHistory) {
  HistoryList h{L""};
  EXPECT_EQ(RemoveRecords(h, {1}), 0);
  EXPECT_EQ(h, HistoryList{L""});
}

TEST(RecordEdits, RemoveRecordMovesTheLaterOnesDown) {
  HistoryList h = Names({L"a", L"b", L"c"});
  RemoveRecord(h, 2);
  EXPECT_EQ(h, Names({L"a", L"c"}));
  RemoveRecord(h, 2);  // the last one
  EXPECT_EQ(h, Names({L"a"}));
  RemoveRecord(h, 0);  // the preamble is not a record
  RemoveRecord(h, 2);
  EXPECT_EQ(h, Names({L"a"}));
}

struct MoveCase {
  int r;
  HistoryList result;
};

class MoveToEndTable : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveToEndTable, MovesOneRecordToTheEnd) {
  HistoryList h = Names({L"1", L"2", L"3", L"4", L"5"});
  MoveRecordToEnd(h, GetParam().r);
  EXPECT_EQ(h, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MoveToEndTable,
    ::testing::Values(MoveCase{2, Names({L"1", L"3", L"4", L"5", L"2"})},
                      MoveCase{1, Names({L"2", L"3", L"4", L"5", L"1"})},
                      MoveCase{5, Names({L"1", L"2", L"3", L"4", L"5"})},  // already last
                      MoveCase{0, Names({L"1", L"2", L"3", L"4", L"5"})},  // no record
                      MoveCase{6, Names({L"1", L"2", L"3", L"4", L"5"})}),
    [](const auto& info) { return std::to_string(info.index); });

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
