#include "view/list_model.h"

#include <gtest/gtest.h>

namespace scrapkeep {
namespace {

const std::wstring Stamp = L"03-07-2024  14:05:09";

HistoryList Make(std::initializer_list<std::wstring> contents) {
  HistoryList h{L""};
  for (const auto& c : contents) h.push_back(MakeRecord(Stamp, c));
  return h;
}

// One string a row: item|content|lines|stamp.
std::vector<std::wstring> Show(const std::vector<ListRow>& rows) {
  std::vector<std::wstring> out;
  for (const auto& r : rows)
    out.push_back(r.item + L"|" + r.content + L"|" + r.lines + L"|" + r.stamp);
  return out;
}

TEST(ListModel, EmptyHistoryHasNoRows) {
  EXPECT_TRUE(BuildListRows(HistoryList{L""}, {}).empty());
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
  EXPECT_TRUE(ContainsTerm(L"x", L""));
}

TEST(ListModel, EmptyContentAndRecordWithoutLineBreak) {
  HistoryList h{L"", MakeRecord(Stamp, L""), L"hand-edited"};
  EXPECT_EQ(Show(BuildListRows(h, {})),
            (std::vector<std::wstring>{L" 1|| 1|" + Stamp, L" 2|| 0|hand-edited"}));
}

TEST(ListModel, StatusText) {
  EXPECT_EQ(StatusText(12, L"03-07-2024  14:06:10"), L"Items:  12   03-07-2024  14:06:10");
}

}  // namespace
}  // namespace scrapkeep
