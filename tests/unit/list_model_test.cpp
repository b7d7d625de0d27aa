#include "view/list_model.h"

#include <gtest/gtest.h>

#include "record_text.h"

#include "history/history_format.h"

namespace scrapkeep {
namespace {

const std::wstring Stamp = L"03-07-2024  14:05:09";

// One byte a character, as code page 1252 has it for these texts.
std::string Narrow(std::wstring_view text) {
  return std::string(text.begin(), text.end());
}
std::wstring Latin1(std::string_view bytes) {
  std::wstring out;
  for (char c : bytes) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return out;
}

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
  EXPECT_EQ(StatusText(0, L""), L"Items:  0   ");
}

TEST(ListModel, OneWordRecord) {
  EXPECT_EQ(Show(BuildListRows(Make({L"hello"}), {})),
            std::vector<std::wstring>{L" 1|hello| 1|" + Stamp});
}

TEST(ListModel, ContentEndingWithLineBreakCountsTheEmptyLine) {
  const auto h = Make({L"a\r\n"});
  EXPECT_EQ(Show(BuildListRows(h, {})), std::vector<std::wstring>{L" 1|a| 2|" + Stamp});
  EXPECT_EQ(Show(BuildListRows(h, {false, true, 5})),
            (std::vector<std::wstring>{L" 1|a| 2|" + Stamp, L"|||"}));
}

TEST(ListModel, ContextSizeLimitsRowsPerRecord) {
  const auto h = Make({L"1\r\n2\r\n3", L"a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj"});
  const auto rows = BuildListRows(h, {false, true, 5});
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[3].item, L" 2");
  EXPECT_EQ(rows[7].content, L"e");
  EXPECT_EQ(rows[3].lines, L" 10");
  EXPECT_TRUE(BuildListRows(h, {false, true, 0}).empty());
  EXPECT_TRUE(BuildListRows(h, {false, true, -3}).empty());
}

TEST(ListModel, NewestFirstKeepsContextRowsUnderTheirRecord) {
  const auto h = Make({L"old\r\nold2", L"new\r\nnew2"});
  EXPECT_EQ(Show(BuildListRows(h, {true, true, 5})),
            (std::vector<std::wstring>{L" 2|new| 2|" + Stamp, L"|new2||", L" 1|old| 2|" + Stamp,
                                       L"|old2||"}));
}

TEST(ListModel, FilterKeepsRecordNumbers) {
  const auto h = Make({L"apple", L"banana", L"apple pie"});
  const auto rows =
      BuildListRows(h, {}, [](const std::wstring& r) { return ContainsTerm(r, L"apple"); });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].item, L" 3");
  EXPECT_EQ(FindRecords(h, ByteFold{}, L"").size(), 3u) << "an empty term is in every record";
}

TEST(ListModel, EmptyContentAndRecordWithoutLineBreak) {
  HistoryBuffer h;
  h.Append(Narrow(MakeRecord(Stamp, L"")));
  h.Append("hand-edited");
  EXPECT_EQ(Show(BuildListRows(h, {})),
            (std::vector<std::wstring>{L" 1|| 1|" + Stamp, L" 2|| 0|hand-edited"}));
}

TEST(ListModel, RowsMapToTheirRecords) {
  const auto h = Make({L"a\r\nb\r\nc", L"one", L"x\r\ny"});
  RowModel model;
  model.Build(h, {true, true, 2});  // newest first, two rows a record at most
  ASSERT_EQ(model.RowCount(), 5u);
  const std::pair<int, unsigned> rows[] = {{3, 1}, {3, 2}, {2, 1}, {1, 1}, {1, 2}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(model.At(i).record, rows[i].first) << i;
    EXPECT_EQ(model.At(i).line, rows[i].second) << i;
  }
  EXPECT_EQ(model.RowOfRecord(3), 0);
  EXPECT_EQ(model.RowOfRecord(2), 2);
  EXPECT_EQ(model.RowOfRecord(1), 3);
  EXPECT_EQ(model.RowOfRecord(4), -1);
  EXPECT_EQ(model.RowOfRecord(0), -1);
  const std::vector<std::uint32_t> matches = {1, 3};
  model.Build(h, {}, &matches);
  EXPECT_EQ(model.RowOfRecord(2), -1) << "a record the filter hid has no row";
  EXPECT_EQ(model.RowOfRecord(3), 1);
}

// Latin-1 letters and their small forms, the way a code page's table folds them.
wchar_t LowerLatin1(wchar_t c) {
  if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  return c;
}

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
  return FindRecordsWith(h, [&](std::string_view record) {
    std::wstring text = Latin1(record);
    if (!exact)
      for (auto& c : text) c = LowerLatin1(c);
    return term.empty() || text.find(term) != std::wstring::npos;
  });
}

TEST(ListModel, SearchInPlaceFindsWhatLoweringEveryRecordFinds) {
  HistoryBuffer h = HistoryBuffer::FromFile("the preamble is never searched: CAF\xc9");
  for (const char* r : {"Caf\xe9 au lait", "CAF\xc9", "cafe", "12-31-2024  10:00:00", "a\r\n-b",
                        "\xd7 times \xf7", "", "x", "ends with caf", "\xe9", "Stra\xdf\xc9"})
    h.Append(r);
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
      std::wstring folded = term;
      if (!exact)
        for (auto& c : folded) c = LowerLatin1(c);
      EXPECT_EQ(FindRecords(h, Latin1Fold(exact), folded), PlainSearch(h, term, exact))
          << Narrow(term) << (exact ? " exact" : " any case");
    }
  }
  EXPECT_EQ(FindRecords(h, Latin1Fold(false), L"caf\xe9"), (std::vector<std::uint32_t>{1, 2}));
}

TEST(ListModel, StatusText) {
  EXPECT_EQ(StatusText(12, L"03-07-2024  14:06:10"), L"Items:  12   03-07-2024  14:06:10");
}

}  // namespace
}  // namespace scrapkeep
