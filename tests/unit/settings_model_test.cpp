/*
 * Checks how settings pass between text and a SettingsRecord. ReadFrom walks the key table and
 * stores either the given text or the key's default; SettingsWrites turns the record back into key
 * and value pairs, whose order and exact spacing are compared. The window's position and size stay
 * outside the record and come in as a WindowPlace. Two further tests cover which code pages are
 * accepted and which program names of a list fall past a length limit.
 */
#include "settings/settings_model.h"

#include <gtest/gtest.h>

#include <map>

namespace scrapkeep {
namespace {

// Reads every key the way the settings file does, from a map standing in for the file.
SettingsRecord ReadFrom(const std::map<std::wstring, std::wstring>& file) {
  SettingsRecord s;
  for (const SettingKey& key : SettingKeys()) {
    // Window keys have no field filled here; SettingsWrites takes their values from its
    // WindowPlace argument.
    if (key.kind == KeyKind::Window) continue;
    auto it = file.find(key.name);
    // The default is used only when the key is absent. A key present with empty text stores that
    // empty text.
    StoreSetting(
        s, key,
        it != file.end() ? it->second : DefaultValue(key, L"C:\\Tools\\", L"07-04-2024  09:15:02"));
  }
  return s;
}

TEST(SettingsModel, ThirtyFourKeysInTableOrder) {
  const wchar_t* names[] = {L"Left",          L"Top",           L"Width",
                            L"Height",        L"HistoryFile",   L"LastDateTime",
                            L"ExportFile",    L"FontName",      L"SearchTerm",
                            L"CaseSensitive", L"LastSelected",  L"MiniX",
                            L"MiniY",         L"BackupCount",   L"SysTray",
                            L"AutoCapture",   L"AppOnTop",      L"Ask",
                            L"RecentOnTop",   L"MinTextLength", L"ContextSize",
                            L"ShowContext",   L"TextWrap",      L"MaxItems",
                            L"OldW",          L"OldH",          L"WrapLineLength",
                            L"FontSize",      L"FontAttr",      L"ShowCheckBoxes",
                            L"Debug",         L"CodePage",      L"IgnorePrograms",
                            L"PickHotkey"};
  const auto& keys = SettingKeys();
  // The size must stop the test on a mismatch, since the loop indexes names by the table's size
  // and a longer table would read past the array.
  ASSERT_EQ(keys.size(), 34u);
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_STREQ(keys[i].name, names[i]);
}

TEST(SettingsModel, DefaultsWithoutAFile) {
  const SettingsRecord s = ReadFrom({});
  // The folder is passed with its trailing backslash, and the file name follows it directly.
  EXPECT_STREQ(s.HistoryFile, L"C:\\Tools\\history.txt");
  EXPECT_STREQ(s.ExportFile, L"C:\\Tools\\history_item.txt");
  EXPECT_STREQ(s.LastDateTime, L"07-04-2024  09:15:02");
  EXPECT_STREQ(s.FontName, L"MS Sans Serif");
  EXPECT_STREQ(s.SearchTerm, L"");
  EXPECT_EQ(s.AutoCapture, 1);
  EXPECT_EQ(s.Ask, 1);
  EXPECT_EQ(s.SysTray + s.AppOnTop + s.RecentOnTop + s.ShowContext + s.TextWrap + s.ShowCheckBoxes +
                s.CaseSensitive,
            0);
  EXPECT_EQ(s.ContextSize, 5);
  EXPECT_EQ(s.WrapLineLength, 80);
  EXPECT_EQ(s.MaxItems, 10);
  EXPECT_EQ(s.BackupCount, 10);
  EXPECT_EQ(s.MinTextLength, 0);
  EXPECT_EQ(s.LastSelected, 1);
  EXPECT_EQ(s.MiniX, 170);
  EXPECT_EQ(s.MiniY, 70);
  EXPECT_EQ(s.OldW, 620);
  EXPECT_EQ(s.OldH, 250);
  EXPECT_EQ(s.FontSize, 8);
  EXPECT_EQ(s.FontAttr, 0);
  EXPECT_EQ(s.Debug, 0u);
  EXPECT_EQ(s.CodePage, 0) << "the system's ANSI code page";
  EXPECT_STREQ(s.IgnorePrograms, L"");
}

TEST(SettingsModel, ValuesReadAsNumbersAndTextsCut) {
  const SettingsRecord s = ReadFrom({{L"ContextSize", L""},
                                     {L"MaxItems", L"abc"},
                                     {L"WrapLineLength", L"12.7"},
                                     {L"BackupCount", L"2.5"},
                                     {L"Debug", L"-1"},
                                     {L"HistoryFile", std::wstring(300, L'h')},
                                     {L"ExportFile", std::wstring(32767, L'e')},
                                     {L"SearchTerm", std::wstring(300, L's')}});
  // Empty text reads as 0, not as the default of 5; text that is no number does the same for
  // MaxItems.
  EXPECT_EQ(s.ContextSize, 0);
  EXPECT_EQ(s.MaxItems, 0);
  // Fractions are rounded, not cut: 12.7 gives 13, while the half in 2.5 goes down to the even 2.
  EXPECT_EQ(s.WrapLineLength, 13);
  EXPECT_EQ(s.BackupCount, 2);
  // Debug is unsigned, so -1 wraps to the largest 32-bit value.
  EXPECT_EQ(s.Debug, 4294967295u);
  EXPECT_EQ(std::wstring(s.HistoryFile), std::wstring(300, L'h')) << "a file name is kept whole";
  EXPECT_EQ(std::wstring(s.ExportFile), std::wstring(32767, L'e'));
  // Unlike the two file names, the search term is cut: 259 of its 300 characters remain.
  EXPECT_EQ(std::wstring(s.SearchTerm), std::wstring(259, L's'));
}

TEST(SettingsModel, WritesFollowTheDocumentedFileFromDefaults) {
  SettingsRecord s = ReadFrom({});
  const WindowPlace place{400, 400, 620, 250};
  const auto writes = SettingsWrites(s, &place);
  std::wstring file;
  for (const auto& [k, v] : writes) file += k + L"=" + v + L"\n";
  // Numbers that are not negative carry a leading space where a minus sign would stand, and texts
  // carry none. MiniX and MiniY are in the key table but are not written, so 32 of the 34 keys
  // appear.
  EXPECT_EQ(file,
            L"Left= 400\nTop= 400\nWidth= 620\nHeight= 250\nHistoryFile=C:\\Tools\\history.txt\n"
            L"LastDateTime=07-04-2024  09:15:02\nExportFile=C:\\Tools\\history_item.txt\n"
            L"FontName=MS Sans Serif\nSearchTerm=\nCaseSensitive= 0\nLastSelected= 1\n"
            L"BackupCount= 10\nSysTray= 0\nAutoCapture= 1\nAppOnTop= 0\nAsk= 1\nRecentOnTop= 0\n"
            L"MinTextLength= 0\nContextSize= 5\nShowContext= 0\nTextWrap= 0\nMaxItems= 10\n"
            L"OldW= 620\nOldH= 250\nWrapLineLength= 80\nFontSize= 8\nFontAttr= 0\n"
            L"ShowCheckBoxes= 0\nDebug= 0\nCodePage= 0\nIgnorePrograms=\nPickHotkey=\n");
}

TEST(SettingsModel, WindowKeysOnlyWithAPlaceAndSignedForms) {
  SettingsRecord s = ReadFrom({{L"Debug", L"-1"}});
  // With no place given, the four window keys are left out and HistoryFile comes first.
  EXPECT_EQ(SettingsWrites(s, nullptr).front().first, L"HistoryFile");
  const WindowPlace place{-4, 7, 170, 70};
  const auto writes = SettingsWrites(s, &place);
  EXPECT_EQ(writes[0].second, L"-4");
  // Debug is fourth from the end, before CodePage, IgnorePrograms and PickHotkey. The -1 read
  // earlier is written as its unsigned value, so it gets the leading space.
  EXPECT_EQ(writes[writes.size() - 4],
            (std::pair<std::wstring, std::wstring>{L"Debug", L" 4294967295"}));
}

}  // namespace
}  // namespace scrapkeep

namespace scrapkeep {
namespace {

TEST(SettingsModel, CodePagesTheHistoryIsKeptIn) {
  const struct {
    std::int32_t codePage;
    bool kept;
  } cases[] = {{0, true},      {65001, true}, {1252, true}, {1253, false}, {65000, false},
               {-1252, false}, {-7, false},   {437, false}, {12345, false}};
  // With 1252 as the system's page, 0, 65001 and 1252 pass. A negative number is refused even when
  // its digits match, as -1252 shows.
  for (const auto& c : cases) EXPECT_EQ(CodePageKept(c.codePage, 1252), c.kept) << c.codePage;
  EXPECT_TRUE(CodePageKept(1253, 1253)) << "the system's own, whichever it is";
}

TEST(SettingsModel, NamesPastALimit) {
  const struct {
    const wchar_t* list;
    std::size_t kept;
    const wchar_t* past;
  } cases[] = {
      {L"a.exe;b.exe", 11, L""},
      {L"a.exe;b.exe", 10, L"b.exe"},
      {L"a.exe;b.exe", 5, L"b.exe"},
      {L"a.exe;b.exe", 4, L"a.exe; b.exe"},
      {L"a.exe; b.exe ;; c.exe", 6, L"b.exe; c.exe"},
      {L"a.exe;", 5, L""},
  };
  // A name counts as kept only if it ends within the limit: a.exe ends at 5, so a limit of 5 keeps
  // it and 4 does not, while b.exe needs all 11. Names past the limit come back trimmed, without
  // empty entries, joined by a semicolon and a space.
  for (const auto& c : cases) EXPECT_EQ(NamesPast(c.list, c.kept), c.past) << c.kept;
}

}  // namespace
}  // namespace scrapkeep
