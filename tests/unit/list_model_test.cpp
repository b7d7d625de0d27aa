#include "view/list_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <new>

#include "record_text.h"

#include "history/byte_scan.h"
#include "history/history_format.h"
#include "history/scan_parts.h"
#include "view/row_state.h"

namespace scrapkeep {
namespace {

const std::wstring Stamp = L"03-07-2024  14:05:09";

// One byte a character, as code page 1252 has it for these texts.
std::string Narrow(std::wstring_view text) {
  // Cuts each character to its low byte, which is right only below U+0100. Some search terms
  // further down go beyond that, but there the result is used just for failure messages.
  return std::string(text.begin(), text.end());
}
std::wstring Latin1(std::string_view bytes) {
  std::wstring out;
  // The step through unsigned char matters where char is signed: the byte E9 would otherwise widen
  // to FFE9 and not to 00E9.
  for (char c : bytes) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return out;
}

// The buffer starts with an empty preamble, so the texts become records 1, 2, 3 and so on, in the
// order given.
HistoryBuffer Make(std::initializer_list<std::wstring> contents) {
  HistoryBuffer h;
  for (const auto& c : contents) h.Append(Narrow(MakeRecord(Stamp, c)));
  return h;
}

using Filter = std::function<bool(const std::wstring&)>;

// The rows of a history: each row's texts, as the list shows them.
std::vector<ListRow> BuildListRows(const HistoryBuffer& h, const ListOptions& options,
                                   const Filter& filter = {}) {
  RowModel model;
  std::vector<std::uint32_t> matches;
  // No filter and a filter that matches nothing differ: the first builds without a list of matches
  // and shows every record, the second passes an empty list and shows none.
  if (filter) {
    matches = FindRecordsWith(h, [&](std::string_view r) { return filter(Latin1(r)); });
    model.Build(h, options, &matches);
  } else {
    model.Build(h, options);
  }
  std::vector<ListRow> rows;
  for (std::size_t i = 0; i < model.RowCount(); ++i)
    rows.push_back(RowTexts(h, model.At(i), Latin1));
  return rows;
}

bool ContainsTerm(const std::wstring& text, const std::wstring& term) {
  return term.empty() || text.find(term) != std::wstring::npos;
}

// One string a row: item|content|lines|stamp.
std::vector<std::wstring> Show(const std::vector<ListRow>& rows) {
  std::vector<std::wstring> out;
  for (const auto& r : rows)
    out.push_back(r.item + L"|" + r.content + L"|" + r.lines + L"|" + r.stamp);
  return out;
}

TEST(ListModel, EmptyHistoryHasNoRows) {
  EXPECT_TRUE(BuildListRows(HistoryBuffer(), {}).empty());
  // The three spaces before the stamp are there even when there is no stamp to follow.
  EXPECT_EQ(StatusText(0, L""), L"Items:  0   ");
}

TEST(ListModel, OneWordRecord) {
  EXPECT_EQ(Show(BuildListRows(Make({L"hello"}), {})),
            std::vector<std::wstring>{L" 1|hello| 1|" + Stamp});
}

TEST(ListModel, ContentEndingWithLineBreakCountsTheEmptyLine) {
  const auto h = Make({L"a\r\n"});
  EXPECT_EQ(Show(BuildListRows(h, {})), std::vector<std::wstring>{L" 1|a| 2|" + Stamp});
  // The options are, in order, newest first, context rows, and the most rows a record may have.
  // The text "a" with a CR LF has two lines, so with context rows the empty second line gets a row
  // of its own, blank in all four columns.
  EXPECT_EQ(Show(BuildListRows(h, {false, true, 5})),
            (std::vector<std::wstring>{L" 1|a| 2|" + Stamp, L"|||"}));
}

TEST(ListModel, ContextSizeLimitsRowsPerRecord) {
  const auto h = Make({L"1\r\n2\r\n3", L"a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj"});
  // The first record gives its 3 rows and the second 5 of its 10, 8 in all. Row 3 is therefore the
  // first of record 2 and row 7 its fifth line, "e".
  const auto rows = BuildListRows(h, {false, true, 5});
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[3].item, L" 2");
  EXPECT_EQ(rows[7].content, L"e");
  // The count is that of the whole record, not of the rows shown. The leading space is a fixed
  // prefix and not padding, as the two digits here show.
  EXPECT_EQ(rows[3].lines, L" 10");
  // With context rows on, a limit of zero or less leaves not even the first line of a record.
  EXPECT_TRUE(BuildListRows(h, {false, true, 0}).empty());
  EXPECT_TRUE(BuildListRows(h, {false, true, -3}).empty());
}

TEST(ListModel, NewestFirstKeepsContextRowsUnderTheirRecord) {
  const auto h = Make({L"old\r\nold2", L"new\r\nnew2"});
  // Only the order of the records is turned round; the lines inside each record still run
  // downwards.
  EXPECT_EQ(Show(BuildListRows(h, {true, true, 5})),
            (std::vector<std::wstring>{L" 2|new| 2|" + Stamp, L"|new2||", L" 1|old| 2|" + Stamp,
                                       L"|old2||"}));
}

TEST(ListModel, FilterKeepsRecordNumbers) {
  const auto h = Make({L"apple", L"banana", L"apple pie"});
  const auto rows =
      BuildListRows(h, {}, [](const std::wstring& r) { return ContainsTerm(r, L"apple"); });
  ASSERT_EQ(rows.size(), 2u);
  // The second row shows record 3: numbers come from the place in the history, not from the place
  // in the filtered list.
  EXPECT_EQ(rows[1].item, L" 3");
  // The fold table is all zeros here, which does no harm because an empty term compares no
  // character.
  EXPECT_EQ(FindRecords(h, ByteFold{}, L"").size(), 3u) << "an empty term is in every record";
}

TEST(ListModel, EmptyContentAndRecordWithoutLineBreak) {
  HistoryBuffer h;
  h.Append(Narrow(MakeRecord(Stamp, L"")));
  h.Append("hand-edited");
  // Empty content after a full stamp still counts as one line. A record with no line break at all
  // has no content, so it counts 0 and its whole text goes to the stamp column.
  EXPECT_EQ(Show(BuildListRows(h, {})),
            (std::vector<std::wstring>{L" 1|| 1|" + Stamp, L" 2|| 0|hand-edited"}));
}

TEST(ListModel, RowsMapToTheirRecords) {
  const auto h = Make({L"a\r\nb\r\nc", L"one", L"x\r\ny"});
  RowModel model;
  model.Build(h, {true, true, 2});  // newest first, two rows a record at most
  // Two rows for record 3 (its third line "c" would not fit, but that belongs to record 1), one
  // for record 2 and two for record 1.
  ASSERT_EQ(model.RowCount(), 5u);
  const std::pair<int, unsigned> rows[] = {{3, 1}, {3, 2}, {2, 1}, {1, 1}, {1, 2}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(model.At(i).record, rows[i].first) << i;
    EXPECT_EQ(model.At(i).line, rows[i].second) << i;
  }
  // A record maps to its first row: record 3 starts at row 0, record 2 at row 2 and record 1 at
  // row 3. Numbers outside the history, such as 0 and 4 here, give -1.
  EXPECT_EQ(model.RowOfRecord(3), 0);
  EXPECT_EQ(model.RowOfRecord(2), 2);
  EXPECT_EQ(model.RowOfRecord(1), 3);
  EXPECT_EQ(model.RowOfRecord(4), -1);
  EXPECT_EQ(model.RowOfRecord(0), -1);
  const std::vector<std::uint32_t> matches = {1, 3};
  model.Build(h, {}, &matches);
  EXPECT_EQ(model.RowOfRecord(2), -1) << "a record the filter hid has no row";
  // Record 2 is hidden, so record 3 moves up to row 1, counted from 0.
  EXPECT_EQ(model.RowOfRecord(3), 1);
}

// Latin-1 letters and their small forms, the way a code page's table folds them.
wchar_t LowerLatin1(wchar_t c) {
  // C0 to DE lie 32 below their small forms, so C9 becomes E9. D7 is the multiplication sign in
  // the middle of that range; folding it would turn it into F7, the division sign, and a search
  // for one would find the other.
  if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  return c;
}

// Entry b is the character that byte b counts as in a search. An exact search uses the same table
// form with every byte standing for itself.
ByteFold Latin1Fold(bool exact) {
  ByteFold fold{};
  for (int b = 0; b < 256; ++b)
    fold[static_cast<std::size_t>(b)] =
        exact ? static_cast<wchar_t>(b) : LowerLatin1(static_cast<wchar_t>(b));
  return fold;
}

// What a search finds by lowering every record and looking for the term in it.
std::vector<std::uint32_t> PlainSearch(const HistoryBuffer& h, std::wstring term, bool exact) {
  if (!exact)
    for (auto& c : term) c = LowerLatin1(c);
  // Slow but easy to trust: each record is widened, lowered and searched on its own, so no match
  // can run over a separator or into the preamble.
  return FindRecordsWith(h, [&](std::string_view record) {
    std::wstring text = Latin1(record);
    if (!exact)
      for (auto& c : text) c = LowerLatin1(c);
    return term.empty() || text.find(term) != std::wstring::npos;
  });
}

TEST(ListModel, SearchInPlaceFindsWhatLoweringEveryRecordFinds) {
  // The preamble holds a word that several of the terms would match. It is element 0 and no
  // record, so a hit in it must not be reported.
  HistoryBuffer h = HistoryBuffer::FromFile("the preamble is never searched: CAF\xc9");
  for (const char* r : {"Caf\xe9 au lait", "CAF\xc9", "cafe", "12-31-2024  10:00:00", "a\r\n-b",
                        "\xd7 times \xf7", "", "x", "ends with caf", "\xe9", "Stra\xdf\xc9"})
    h.Append(r);
  // The terms with a dash are the hard ones for a search across the whole buffer: every separator
  // contains dashes and begins with CR LF and a dash. Only records 4 and 5 hold a dash of their
  // own.
  const char* terms[] = {"caf\xe9",
                         "CAF\xc9",
                         "Caf",
                         "\xc9",
                         "-",
                         "2024",
                         "\r\n-",
                         "\xf7",
                         "\xd7",
                         "x",
                         "",
                         "not there",
                         "caf\xe9 au lait and more",
                         "\xdf\xe9"};
  for (const char* t : terms) {
    for (bool exact : {false, true}) {
      std::wstring term = Latin1(t);
      // FindRecords expects a term that has already been folded, while PlainSearch folds its own
      // copy; each is given what it needs.
      std::wstring folded = term;
      if (!exact)
        for (auto& c : folded) c = LowerLatin1(c);
      EXPECT_EQ(FindRecords(h, Latin1Fold(exact), folded), PlainSearch(h, term, exact))
          << Narrow(term) << (exact ? " exact" : " any case");
    }
  }
  // A fixed answer beside the comparison, in case both searches were wrong in the same way: "cafe"
  // without the accent, record 3, is not found.
  EXPECT_EQ(FindRecords(h, Latin1Fold(false), L"caf\xe9"), (std::vector<std::uint32_t>{1, 2}));
}

// Every row of two models, and the row of every record, side by side.
void ExpectSameRows(const RowModel& a, const RowModel& b, int records) {
  // Stops here when the counts differ, because the loop reads both models up to the row count of
  // the first.
  ASSERT_EQ(a.RowCount(), b.RowCount());
  for (std::size_t i = 0; i < a.RowCount(); ++i) {
    EXPECT_EQ(a.At(i).record, b.At(i).record) << "row " << i;
    EXPECT_EQ(a.At(i).line, b.At(i).line) << "row " << i;
  }
  // Runs from 0 to one past the last record, so that the answers for numbers outside the history
  // are compared as well.
  for (int r = 0; r <= records + 1; ++r) EXPECT_EQ(a.RowOfRecord(r), b.RowOfRecord(r)) << r;
  EXPECT_EQ(a.Records(), b.Records());
  EXPECT_EQ(a.ListedCount(), b.ListedCount());
  EXPECT_EQ(a.NewestListed(), b.NewestListed());
}

// A rebuild after appends keeps the rows it had and adds the new ones: it must list exactly what
// a fresh build lists, in either order, with and without context rows.
TEST(ListModel, ARebuildAfterAppendsListsWhatAFreshBuildLists) {
  const ListOptions cases[] = {{false, false, 0}, {true, false, 0}, {false, true, 2},
                               {true, true, 2},   {false, true, 0}, {true, true, 5}};
  // With two context rows, for instance, the first build has 2 rows for the three-line record and
  // 1 for "one". The appends add 0, 2 and 1, so the second build must end with 6.
  for (const ListOptions& o : cases) {
    SCOPED_TRACE(testing::Message() << "on top " << o.recentOnTop << " context " << o.showContext
                                    << " size " << o.contextSize);
    HistoryBuffer h = Make({L"a\r\nb\r\nc", L"one"});
    RowModel kept;
    // This first build is what the later ones extend; without it OnlyAppended could not become
    // true.
    kept.Build(h, o);
    h.Append("no line break");  // no rows at all with context rows
    h.Append(Narrow(MakeRecord(Stamp, L"x\r\ny\r\nz")));
    h.Append(Narrow(MakeRecord(Stamp, L"")));
    kept.Build(h, o);
    EXPECT_TRUE(kept.OnlyAppended());
    RowModel fresh;
    fresh.Build(h, o);
    EXPECT_FALSE(fresh.OnlyAppended()) << "a first build adds to nothing";
    ExpectSameRows(kept, fresh, h.RecordCount());
    kept.Build(h, o);
    EXPECT_TRUE(kept.OnlyAppended()) << "nothing appended is no change either";
    ExpectSameRows(kept, fresh, h.RecordCount());
  }
}

// A change other than an append, or another order, search or context, is a new list: never the
// rows of the last build with some added (the list would go on showing the old texts).
TEST(ListModel, OnlyAppendsKeepTheRowsOfTheLastBuild) {
  // The change is made between two builds of one model. The second build uses the options in
  // "now", and a filter if "search" is set; "appended" is what OnlyAppended must answer
  // afterwards.
  struct Case {
    const char* name;
    std::function<void(HistoryBuffer&)> change;
    ListOptions now;
    bool search;
    bool appended;
  };
  const ListOptions plain{}, context{false, true, 3};
  // Counting records or bytes is not enough to recognise an append: removing one and adding one
  // leaves three records, a re-wrap can keep the length, and a reload can bring back identical
  // bytes. All of these must still give a new list.
  const Case cases[] = {
      {"append", [](HistoryBuffer& h) { h.Append("new"); }, plain, false, true},
      {"re-wrap of one record", [](HistoryBuffer& h) { h.Replace(2, "rewrapped"); }, plain, false,
       false},
      {"re-wrap to the same length",
       [](HistoryBuffer& h) { h.Replace(1, std::string(h.Element(1).size(), 'w')); }, plain, false,
       false},
      {"remove, then append", [](HistoryBuffer& h) { h.Remove(1), h.Append("new"); }, plain, false,
       false},
      {"make most recent", [](HistoryBuffer& h) { h.MoveToEnd(1); }, plain, false, false},
      {"reduce, then append", [](HistoryBuffer& h) { h.Truncate(1), h.Append("new"); }, plain,
       false, false},
      {"reload of the same bytes",
       [](HistoryBuffer& h) { h = HistoryBuffer::FromFile(std::string(h.Bytes())); }, plain, false,
       false},
      {"newest first now",
       [](HistoryBuffer& h) { h.Append("new"); },
       {true, false, 0},
       false,
       false},
      {"context rows now", [](HistoryBuffer& h) { h.Append("new"); }, context, false, false},
      {"a search now", [](HistoryBuffer& h) { h.Append("new"); }, plain, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryBuffer h = Make({L"first\r\nline", L"second", L"third"});
    RowModel model;
    model.Build(h, plain);
    c.change(h);
    std::vector<std::uint32_t> all;
    // The search matches every record, so it lists the same rows as no search would. It must count
    // as a new list all the same.
    for (int r = 1; r <= h.RecordCount(); ++r) all.push_back(static_cast<std::uint32_t>(r));
    model.Build(h, c.now, c.search ? &all : nullptr);
    EXPECT_EQ(model.OnlyAppended(), c.appended);
    RowModel fresh;
    fresh.Build(h, c.now, c.search ? &all : nullptr);
    // Whatever OnlyAppended says, the rows themselves have to equal those of a model built once
    // from the changed history.
    ExpectSameRows(model, fresh, h.RecordCount());
  }
  // After a search, the next full list is new too.
  HistoryBuffer h = Make({L"a", L"b"});
  // The filtered list had one row, for record 2. Extending it would leave record 1 out, so the
  // full build has to start over.
  const std::vector<std::uint32_t> one = {2};
  RowModel model;
  model.Build(h, plain, &one);
  model.Build(h, plain);
  EXPECT_FALSE(model.OnlyAppended());
  EXPECT_EQ(model.RowCount(), 2u);
}

TEST(ListModel, CheckMarksKeepTheirCount) {
  RowChecks checks;
  checks.Reset(4);
  EXPECT_FALSE(checks.Any());
  // Setting a row to the state it already has must not move the count, which is why some steps
  // come twice. Row 4 is just past the four rows, and -1 becomes the largest size_t, so both are
  // refused and change nothing.
  const struct {
    std::size_t row;
    bool checked;
    bool exists;
    std::size_t count;
  } steps[] = {{1, true, true, 1},
               {1, true, true, 1},
               {3, true, true, 2},
               {4, true, false, 2},
               {1, false, true, 1},
               {1, false, true, 1},
               {static_cast<std::size_t>(-1), true, false, 1}};
  for (const auto& s : steps) {
    EXPECT_EQ(checks.Set(s.row, s.checked), s.exists) << s.row;
    EXPECT_EQ(checks.CheckedCount(), s.count) << s.row;
  }
  EXPECT_TRUE(checks.Checked(3));
  EXPECT_FALSE(checks.Checked(4)) << "a row outside the list is never checked";
  // A reset with true ticks every row, so the count starts at 3 and not at 0.
  checks.Reset(3, true);
  EXPECT_EQ(checks.CheckedCount(), 3u);
  // Clears the marks but keeps the number of rows.
  checks.UncheckAll();
  EXPECT_EQ(checks.Size(), 3u);
  EXPECT_FALSE(checks.Any());
}

// The vector scans against plain loops, at every offset from an aligned start and every length
// around the width of a register, with the byte wanted at each place in turn.
TEST(ByteScan, FindsWhatAPlainLoopFinds) {
  // The furthest mark lies at 15 + 40 = 55, so whole 16-byte reads around it stay inside the 96
  // bytes.
  alignas(16) char buffer[96];
  for (std::size_t start = 0; start < 16; ++start) {
    for (std::size_t length = 0; length <= 40; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        // Wipes the marks of the round before, which would otherwise be found first.
        std::memset(buffer, 'x', sizeof buffer);
        // When at equals length no byte is placed inside the range, and the scan must return its
        // end. That makes the offset expected below right for both outcomes.
        if (at < length) buffer[start + at] = '\r';
        buffer[start + length] = '\r';  // just past the end: must not be found
        const char* p = buffer + start;
        EXPECT_EQ(FindByte(p, p + length, '\r') - p, static_cast<std::ptrdiff_t>(at))
            << start << " " << length;
      }
    }
  }
  // The index is not the number of values: sets[3] gets four and sets[4] three. sets[0] stays
  // empty, matches nothing and so must lead every search to the limit.
  ByteSet sets[5];
  sets[1].Add('a');
  for (char v : {'a', 'A'}) sets[2].Add(static_cast<unsigned char>(v));
  for (int v : {0x61, 0x41, 0xE0, 0xC0}) sets[3].Add(static_cast<unsigned char>(v));
  // The set is full, so a fifth value is refused, but 'a' is 0x61, which it already holds, and
  // adding that succeeds.
  EXPECT_FALSE(sets[3].Add('b')) << "a set holds four values";
  EXPECT_TRUE(sets[3].Add('a')) << "a value it holds is no new one";
  for (int v : {0xC0, 0x41, 0xE0}) sets[4].Add(static_cast<unsigned char>(v));  // three
  const std::string text = "xAxxa\xC0xxxxxxxxxxxxxxxxxxa\xE0xxxAaxxxxxxxxxxxxxxxxxxxxxxxxA";
  for (const ByteSet& first : sets) {
    for (const ByteSet& last : sets) {
      // A distance of 0 tests the same byte against both sets, as for a term of one character.
      for (std::size_t distance = 0; distance < 6; ++distance) {
        for (std::size_t from = 0; from < 20; ++from) {
          // Stops short by the distance so that the second byte of a pair stays inside the text:
          // with 5, the last start tried is 6 before the end and its partner is the final byte.
          const char* const limit = text.data() + text.size() - distance;
          const char* expected = text.data() + from;
          while (expected < limit && !(first.Has(static_cast<unsigned char>(*expected)) &&
                                       last.Has(static_cast<unsigned char>(expected[distance]))))
            ++expected;
          EXPECT_EQ(FindPair(text.data() + from, limit, first, last, distance), expected)
              << first.count << " " << last.count << " " << distance << " " << from;
        }
      }
    }
  }
}

// Terms whose first or last character more bytes stand for than a vector compares at once, or
// none: the search still finds what folding every byte finds.
TEST(ListModel, SearchWithCrowdedOrMissingCharacters) {
  ByteFold fold = Latin1Fold(false);
  // Ten bytes now stand for '0', more than the four a ByteSet can hold.
  for (int b = '0'; b <= '9'; ++b) fold[static_cast<std::size_t>(b)] = L'0';
  fold[0xA0] = L'\x2022';  // only one byte stands for it
  HistoryBuffer h;
  for (const char* r : {"room 12", "x9", "no digits", "9", "\xA0 bullet", "ends \xA0", "AB"})
    h.Append(r);
  // Any digit matches '0', so "00" finds the "12" of record 1 and "x0" finds "x9". No byte folds
  // to U+2023, so that term finds nothing, and no record has a digit followed by a space.
  const struct {
    std::wstring term;
    std::vector<std::uint32_t> found;
  } cases[] = {{L"0", {1, 2, 4}}, {L"00", {1}},        {L"x0", {2}},
               {L"m 0", {1}},     {L"\x2022", {5, 6}}, {L"\x2022 b", {5}},
               {L"\x2023", {}},   {L"ab", {7}},        {L"0 ", {}}};
  for (const auto& c : cases) {
    EXPECT_EQ(FindRecords(h, fold, c.term), c.found) << Narrow(c.term);
    // Folds every byte through the same table and searches the result, which checks the expected
    // lists above as well as the quick search.
    const auto plain = FindRecordsWith(h, [&](std::string_view record) {
      std::wstring text;
      for (char ch : record) text.push_back(fold[static_cast<unsigned char>(ch)]);
      return text.find(c.term) != std::wstring::npos;
    });
    EXPECT_EQ(FindRecords(h, fold, c.term), plain) << Narrow(c.term);
  }
}

// A history big enough to be scanned in parts, each part a run of whole records: the search
// finds what one pass over every record finds, at the parts' edges too. Every record holds the
// term at its start or its end, so whatever record a part begins or ends with holds it there;
// a term made of the bytes on both sides of a gap between records is in no record.
TEST(ListModel, SearchOfAHistoryInPartsFindsWhatOnePassFinds) {
  HistoryBuffer h;
  std::string filler;
  for (int i = 0; i < 60000; ++i) {
    filler.assign(static_cast<std::size_t>(40 + (i * 7919) % 400), static_cast<char>('a' + i % 7));
    h.Append(i % 3 == 0 ? "quokka " + filler : i % 3 == 1 ? filler + " QUOKKA" : filler);
  }
  ASSERT_GT(h.Bytes().size(), std::size_t{12} << 20) << "too small to be split";
  const std::string_view before = h.Element(30001), after = h.Element(30002);
  const std::string across(before.data() + before.size() - 3, after.data() + 3);
  // What one pass finds: every record's bytes, lowered once, searched in turn.
  std::string lowered(h.Bytes());
  for (char& c : lowered) c = static_cast<char>(LowerLatin1(static_cast<unsigned char>(c)));
  const auto onePass = [&](const std::string& term, bool exact) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 1; i < h.ElementCount(); ++i) {
      const std::string_view r = h.Element(i);
      const std::string_view text =
          exact ? r : std::string_view(lowered).substr(r.data() - h.Bytes().data(), r.size());
      if (text.find(term) != std::string_view::npos) out.push_back(static_cast<std::uint32_t>(i));
    }
    return out;
  };
  for (const std::string& term : {std::string("quokka"), std::string("A QUOKKA"), across,
                                  std::string("ffffffffffffffffff"), std::string("no such")}) {
    for (bool exact : {false, true}) {
      std::string folded = term;
      if (!exact)
        for (char& c : folded) c = static_cast<char>(LowerLatin1(static_cast<unsigned char>(c)));
      const std::vector<std::uint32_t> found = FindRecords(h, Latin1Fold(exact), Latin1(folded));
      EXPECT_EQ(found, onePass(folded, exact)) << term << (exact ? " exact" : "");
      if (term == "quokka") {
        EXPECT_EQ(found.size(), exact ? 20000u : 40000u);
      }
    }
  }
}

// Every part runs once, whichever thread runs it; a part's exception reaches the caller after
// the others have run.
TEST(ScanParts, EachPartRunsOnceAndAFailureReachesTheCaller) {
  for (std::size_t parts : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
    std::vector<std::atomic<int>> runs(parts);
    RunScanParts(parts, [&](std::size_t k) { ++runs[k]; });
    for (std::size_t k = 0; k < parts; ++k) EXPECT_EQ(runs[k].load(), 1) << parts << " " << k;
  }
  std::vector<std::atomic<int>> runs(9);
  EXPECT_THROW(RunScanParts(9,
                            [&](std::size_t k) {
                              ++runs[k];
                              if (k == 4) throw std::bad_alloc();
                            }),
               std::bad_alloc);
  for (std::size_t k = 0; k < runs.size(); ++k) EXPECT_EQ(runs[k].load(), 1) << k;
}

// The work beside a scan runs once: during the thread's next scan, before that scan returns,
// or at the end of its scope when no scan came; the innermost work first.
TEST(ScanParts, WorkBesideAScanRunsOnce) {
  int ran = 0;
  {
    const WhileScanning beside([&] { ++ran; });
    RunScanParts(9, [&](std::size_t) {});
    EXPECT_EQ(ran, 1) << "run by the scan";
    RunScanParts(9, [&](std::size_t) {});
  }
  EXPECT_EQ(ran, 1) << "and by no later scan or the end of its scope";
  {
    const WhileScanning beside([&] { ++ran; });
  }
  EXPECT_EQ(ran, 2) << "run at the end of the scope";
  std::string order;
  {
    const WhileScanning outer([&] { order += "outer "; });
    {
      const WhileScanning inner([&] { order += "inner "; });
      RunScanParts(1, [&](std::size_t) { order += "part "; });
    }
    RunScanParts(2, [&](std::size_t) {});
  }
  EXPECT_EQ(order, "inner part outer ");
  {
    const WhileScanning beside([] { throw std::bad_alloc(); });
    EXPECT_THROW(RunScanParts(9, [](std::size_t) {}), std::bad_alloc);
  }
}

TEST(ListModel, StatusText) {
  EXPECT_EQ(StatusText(12, L"03-07-2024  14:06:10"), L"Items:  12   03-07-2024  14:06:10");
}

}  // namespace
}  // namespace scrapkeep
