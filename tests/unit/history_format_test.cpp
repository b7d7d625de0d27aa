#include "history/history_format.h"

#include <gtest/gtest.h>

#include <cstring>

#include "record_text.h"

#include "history/history_buffer.h"

namespace scrapkeep {
namespace {

using Elements = std::vector<std::string>;

std::string Narrow(std::wstring_view text) {
  // Cuts each wide character to one byte, which is right only for ASCII, so the texts given to it
  // must stay ASCII.
  return std::string(text.begin(), text.end());
}
std::string Record(std::wstring_view stamp, std::wstring_view content) {
  return Narrow(MakeRecord(stamp, content));
}

// The history's elements, and the history that a list of elements makes.
Elements SplitHistory(std::string_view bytes) {
  const HistoryBuffer h = HistoryBuffer::FromFile(bytes);
  Elements out;
  for (std::size_t i = 0; i < h.ElementCount(); ++i) out.emplace_back(h.Element(i));
  return out;
}
std::string JoinHistory(const Elements& elements) {
  // Element 0 goes in without a separator before it; Append adds one before each later element. An
  // empty list gives the same bytes as a list holding one empty string.
  HistoryBuffer h = HistoryBuffer::FromFile(elements.empty() ? "" : elements[0]);
  for (std::size_t i = 1; i < elements.size(); ++i) h.Append(elements[i]);
  return std::string(h.Bytes());
}

const std::wstring Rule66(66, L'-');

TEST(HistoryFormat, StampIsTwentyCharactersZeroPadded) {
  // The month comes before the day, and two spaces part date and time: 10 + 2 + 8 = 20 characters.
  EXPECT_EQ(DateTimeStamp({2024, 3, 7, 14, 5, 9}), L"03-07-2024  14:05:09");
  EXPECT_EQ(DateTimeStamp({2001, 12, 31, 0, 0, 0}), L"12-31-2001  00:00:00");
  EXPECT_EQ(DateTimeStamp({2024, 3, 7, 14, 5, 9}).size(), StampLength);
}

TEST(HistoryFormat, TwoRecordExampleJoinsToTheDocumentedBytes) {
  const Elements h = {"", Record(L"03-07-2024  14:05:09", L"hello"),
                      Record(L"03-07-2024  14:06:10", L"first line\r\nsecond line")};
  const std::string expected = "\r\n-.-.-.-. 03-07-2024  14:05:09" + Narrow(Rule66) +
                               "\r\nhello\r\n-.-.-.-. 03-07-2024  14:06:10" + Narrow(Rule66) +
                               "\r\nfirst line\r\nsecond line";
  EXPECT_EQ(JoinHistory(h), expected);
  EXPECT_EQ(SplitHistory(expected), h);
}

TEST(HistoryFormat, FirstCaptureAddsNinetyNineBytesPlusTheText) {
  const std::string text = "abc";
  const Elements h = {"", Record(L"03-07-2024  14:05:09", L"abc")};
  EXPECT_EQ(JoinHistory(h).size(), 99u + text.size());
  EXPECT_EQ(RuleLine.size(), 68u);
}

struct SplitCase {
  const char* name;
  std::string text;
  Elements elements;
};

class SplitTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTable, SplitsAtEverySeparatorAndJoinsBack) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(SplitHistory(c.text), c.elements) << c.name;
  EXPECT_EQ(JoinHistory(c.elements), c.text) << c.name;
}

const std::string Sep(RecordSeparatorBytes);

// N separators give N + 1 elements, empty ones included. In the last case the first line break
// looks like the start of a separator but fails at its third byte, so the search must take up
// again at the second break. Tests are named by index because the case names hold spaces, which
// test names may not.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTable,
    ::testing::Values(
        SplitCase{"empty file is the preamble alone", "", {""}},
        SplitCase{"preamble kept", "notes" + Sep + "r1", {"notes", "r1"}},
        SplitCase{"separator at the start", Sep + "a", {"", "a"}},
        SplitCase{
            "separator at the end gives an empty last record", Sep + "a" + Sep, {"", "a", ""}},
        SplitCase{"adjacent separators", Sep + "a" + Sep + Sep + "b", {"", "a", "", "b"}},
        SplitCase{"no separator at all", "just text", {"just text"}},
        SplitCase{"overlapping start resumes after a match", "\r\n" + Sep + "x", {"\r\n", "x"}}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(HistoryFormat, TextHoldingASeparatorSplitsOnTheNextLoad) {
  // Content is not escaped, so these two elements come back as three, with the record ending at
  // "one".
  const Elements before = {
      "", Record(L"03-07-2024  14:05:09", L"one" + std::wstring(RecordSeparator) + L"two")};
  const Elements after = SplitHistory(JoinHistory(before));
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[2], "two");
}

// A history whose line ends another program changed to LF alone (an editor, a sync tool, Git):
// its separators are read, its records held with CR LF again, so that a save writes the file as
// the program wrote it; what the program wrote itself after the change stays byte for byte.
TEST(HistoryFormat, LineEndsChangedToLfAloneAreReadAndWrittenBackWithCrLf) {
  const std::string one = Record(L"03-07-2024  14:05:09", L"hello");
  const std::string two = Record(L"03-07-2024  14:06:10", L"first line\r\nsecond line");
  const std::string three = Record(L"03-07-2024  14:07:11", L"a lone\nLF kept");
  const auto lf = [](std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
  };
  const struct {
    const char* name;
    std::string file;
    Elements elements;
    std::size_t mended;
  } cases[] = {
      {"all of it", lf(JoinHistory({"", one, two})), {"", one, two}, 2},
      {"with the LF an editor adds at the end",
       lf(JoinHistory({"", one, two})) + "\n",
       {"", one, two + "\r\n"},
       2},
      {"then records of the program's own",
       lf(JoinHistory({"", one, two})) + Sep + three,
       {"", one, two, three},
       2},
      {"records of the program's own, then LF alone",
       JoinHistory({"", three}) + lf(Sep + two),
       {"", three, two},
       1},
      {"a preamble keeps its LF", "notes\nmore" + lf(Sep + one), {"notes\nmore", one}, 1},
      // Without a record's header after it, LF and hyphens are text, as in any record.
      {"no header after it",
       JoinHistory({"", three + "\n-.-.-.-. x"}),
       {"", three + "\n-.-.-.-. x"},
       0},
      {"a header cut short at the end",
       JoinHistory({"", three}) + lf(Sep + one).substr(0, 60),
       {"", three + lf(Sep + one).substr(0, 60)},
       0},
      {"a stamp of another shape",
       JoinHistory({"", three}) + "\n-.-.-.-. 3-7-2024" + std::string(66, '-') + "\nx",
       {"", three + "\n-.-.-.-. 3-7-2024" + std::string(66, '-') + "\nx"},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t mended = 0;
    EXPECT_EQ(WithCrLfLineEnds(c.file, mended), JoinHistory(c.elements));
    EXPECT_EQ(mended, c.mended);
    // Read at once, and in two pieces cut anywhere: the same history.
    for (std::size_t cut = 0; cut <= c.file.size(); ++cut) {
      SCOPED_TRACE(cut);
      HistoryBuffer h;
      std::memcpy(h.BeginLoad(c.file.size(), 0), c.file.data(), c.file.size());
      if (cut < c.file.size()) h.IndexLoaded(cut);
      h.FinishLoad(c.file.size());
      Elements got;
      for (std::size_t i = 0; i < h.ElementCount(); ++i) got.emplace_back(h.Element(i));
      EXPECT_EQ(got, c.elements);
      EXPECT_EQ(h.Bytes(), JoinHistory(c.elements));
      EXPECT_EQ(h.MendedLineEnds(), c.mended);
    }
  }
}

TEST(HistoryFormat, SeparatorCountOfRawBytes) {
  EXPECT_EQ(CountSeparators(""), 0u);
  EXPECT_EQ(CountSeparators("\r\n-.-.-.-. a\r\n-.-.-.-. "), 2u);
  // Ten of the separator's eleven bytes: without the final space it does not count.
  EXPECT_EQ(CountSeparators("\r\n-.-.-.-."), 0u);
}

TEST(HistoryFormat, RecordPartsAroundTheFirstLineBreak) {
  const std::string r = Record(L"03-07-2024  14:05:09", L"a\r\nb");
  EXPECT_EQ(RecordLine(r, 0), "03-07-2024  14:05:09" + std::string(66, '-'));
  EXPECT_EQ(RecordContentBytes(r), "a\r\nb");
  EXPECT_EQ(RecordContentBytes("no line break"), "");
  EXPECT_EQ(RecordLine("no line break", 0), "no line break");
  EXPECT_EQ(RecordLine("no line break", 1), "");
}

TEST(HistoryFormat, BackupIsDueAtMultiplesAndNeverForANonPositiveCount) {
  // Zero records count as a multiple. A count of 0 has no remainder to take, and 10 % -5 is 0, so
  // counts below 1 need a check of their own.
  struct {
    long long n, count;
    bool due;
  } cases[] = {{0, 10, true},   {1, 10, false}, {9, 10, false}, {10, 10, true}, {20, 10, true},
               {25, 10, false}, {7, 1, true},   {5, 0, false},  {0, 0, false},  {10, -5, false}};
  for (const auto& c : cases) EXPECT_EQ(BackupDue(c.n, c.count), c.due) << c.n << " " << c.count;
}

TEST(HistoryFormat, LineJoiningAndLeadingBreaks) {
  // Only the pair CR LF becomes a space; a lone CR or LF stays.
  EXPECT_EQ(JoinLines(L"a\r\nb\rc\nd\r\n"), L"a b\rc\nd ");
  EXPECT_EQ(StripLeadingLineBreaks(L"\r\n\r\nx\r\n"), L"x\r\n");
  // Stripping also takes whole pairs only, so a leading lone CR stops it at once.
  EXPECT_EQ(StripLeadingLineBreaks(L"\r\r\nx"), L"\r\r\nx");
}

}  // namespace
}  // namespace scrapkeep
