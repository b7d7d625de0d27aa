#include "history/history_format.h"

#include <gtest/gtest.h>

namespace scrapkeep {
namespace {

const std::wstring Rule66(66, L'-');

TEST(HistoryFormat, StampIsTwentyCharactersZeroPadded) {
  EXPECT_EQ(DateTimeStamp({2024, 3, 7, 14, 5, 9}), L"03-07-2024  14:05:09");
  EXPECT_EQ(DateTimeStamp({2001, 12, 31, 0, 0, 0}), L"12-31-2001  00:00:00");
  EXPECT_EQ(DateTimeStamp({2024, 3, 7, 14, 5, 9}).size(), StampLength);
}

TEST(HistoryFormat, TwoRecordExampleJoinsToTheDocumentedBytes) {
  const HistoryList h = {L"", MakeRecord(L"03-07-2024  14:05:09", L"hello"),
                         MakeRecord(L"03-07-2024  14:06:10", L"first line\r\nsecond line")};
  const std::wstring expected = L"\r\n-.-.-.-. 03-07-2024  14:05:09" + Rule66 +
                                L"\r\nhello\r\n-.-.-.-. 03-07-2024  14:06:10" + Rule66 +
                                L"\r\nfirst line\r\nsecond line";
  EXPECT_EQ(JoinHistory(h), expected);
  EXPECT_EQ(SplitHistory(expected), h);
}

TEST(HistoryFormat, FirstCaptureAddsNinetyNineBytesPlusTheText) {
  const std::wstring text = L"abc";
  const HistoryList h = {L"", MakeRecord(L"03-07-2024  14:05:09", text)};
  EXPECT_EQ(JoinHistory(h).size(), 99u + text.size());
  EXPECT_EQ(RuleLine.size(), 68u);
}

struct SplitCase {
  const wchar_t* name;
  std::wstring text;
  HistoryList elements;
};

class SplitTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTable, SplitsAtEverySeparatorAndJoinsBack) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(SplitHistory(c.text), c.elements) << c.name;
  EXPECT_EQ(JoinHistory(c.elements), c.text) << c.name;
}

const std::wstring Sep(RecordSeparator);

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTable,
    ::testing::Values(
        SplitCase{L"empty file is the preamble alone", L"", {L""}},
        SplitCase{L"preamble kept", L"notes" + Sep + L"r1", {L"notes", L"r1"}},
        SplitCase{L"separator at the start", Sep + L"a", {L"", L"a"}},
        SplitCase{
            L"separator at the end gives an empty last record", Sep + L"a" + Sep, {L"", L"a", L""}},
        SplitCase{L"adjacent separators", Sep + L"a" + Sep + Sep + L"b", {L"", L"a", L"", L"b"}},
        SplitCase{L"no separator at all", L"just text", {L"just text"}},
        SplitCase{
            L"overlapping start resumes after a match", L"\r\n" + Sep + L"x", {L"\r\n", L"x"}}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(HistoryFormat, TextHoldingASeparatorSplitsOnTheNextLoad) {
  const HistoryList before = {L"", MakeRecord(L"03-07-2024  14:05:09", L"one" + Sep + L"two")};
  const HistoryList after = SplitHistory(JoinHistory(before));
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[2], L"two");
}

TEST(HistoryFormat, SeparatorCountOfRawBytes) {
  EXPECT_EQ(CountSeparators(""), 0u);
  EXPECT_EQ(CountSeparators("\r\n-.-.-.-. a\r\n-.-.-.-. "), 2u);
  EXPECT_EQ(CountSeparators("\r\n-.-.-.-."), 0u);
}

TEST(HistoryFormat, RecordPartsAroundTheFirstLineBreak) {
  const std::wstring r = MakeRecord(L"03-07-2024  14:05:09", L"a\r\nb");
  EXPECT_EQ(RecordStamp(r), L"03-07-2024  14:05:09");
  EXPECT_EQ(RecordHeader(r), L"03-07-2024  14:05:09" + RuleLine);
  EXPECT_EQ(RecordContent(r), L"a\r\nb");
  EXPECT_EQ(RecordContent(L"no line break"), L"");
  EXPECT_EQ(RecordHeader(L"no line break"), L"");
  EXPECT_EQ(RecordStamp(L"short"), L"short");
}

TEST(HistoryFormat, BackupIsDueAtMultiplesAndNeverForANonPositiveCount) {
  struct {
    long long n, count;
    bool due;
  } cases[] = {{0, 10, true},   {1, 10, false}, {9, 10, false}, {10, 10, true}, {20, 10, true},
               {25, 10, false}, {7, 1, true},   {5, 0, false},  {0, 0, false},  {10, -5, false}};
  for (const auto& c : cases) EXPECT_EQ(BackupDue(c.n, c.count), c.due) << c.n << " " << c.count;
}

TEST(HistoryFormat, LineJoiningAndLeadingBreaks) {
  EXPECT_EQ(JoinLines(L"a\r\nb\rc\nd\r\n"), L"a b\rc\nd ");
  EXPECT_EQ(StripLeadingLineBreaks(L"\r\n\r\nx\r\n"), L"x\r\n");
  EXPECT_EQ(StripLeadingLineBreaks(L"\r\r\nx"), L"\r\r\nx");
}

}  // namespace
}  // namespace scrapkeep
