// The settings file beside the executable, read and written through the platform.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "settings/numbers.h"
#include "settings/settings_file.h"
#include "test_support.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

// Gives each test a folder of its own that stands in for the executable's, and cleared Settings.
// Settings is shared by the whole process, so a test that checks a second run calls ClearSettings
// before it loads again.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    SetExeFolderForTesting(dir.Path());
    ClearSettings();
  }
  void TearDown() override { SetExeFolderForTesting(L""); }
  void WriteIni(const std::string& lines) {
    // Callers pass only the key lines; the section header is added here, and the text may open
    // further sections after them.
    WriteBytes(dir.File(L"scrapkeep.ini"), "[All]\r\n" + lines);
  }
  std::string Ini() const { return ReadBytes(dir.File(L"scrapkeep.ini")); }
  std::string Folder() const { return std::string(dir.Path().begin(), dir.Path().end()); }
  TempDir dir;
};

TEST_F(SettingsFile, NoFileGivesTheDefaultsAndASaveWritesTheDocumentedFile) {
  // A history there: not a new install, whose code page differs (below).
  WriteBytes(dir.File(L"history.txt"), "");
  SettingsGetSave(L"get");
  EXPECT_EQ(std::wstring(Settings.HistoryFile), dir.File(L"history.txt"));
  EXPECT_EQ(std::wstring(Settings.ExportFile), dir.File(L"history_item.txt"));
  EXPECT_EQ(std::wcslen(Settings.LastDateTime), 20u) << "the clock as a stamp";
  SetText(Settings.LastDateTime, L"07-04-2024  09:15:02");
  SettingsGetSave(L"save");
  // Without a main window the four window keys are not written.
  EXPECT_EQ(Ini(), "[All]\r\nHistoryFile=" + Folder() +
                       "history.txt\r\n"
                       "LastDateTime=07-04-2024  09:15:02\r\nExportFile=" +
                       Folder() +
                       "history_item.txt\r\nFontName=MS Sans Serif\r\nSearchTerm=\r\n"
                       "CaseSensitive= 0\r\nLastSelected= 1\r\nBackupCount= 10\r\nSysTray= 0\r\n"
                       "AutoCapture= 1\r\nAppOnTop= 0\r\nAsk= 1\r\nRecentOnTop= 0\r\n"
                       "MinTextLength= 0\r\nContextSize= 5\r\nShowContext= 0\r\nTextWrap= 0\r\n"
                       "MaxItems= 10\r\nOldW= 620\r\nOldH= 250\r\nWrapLineLength= 80\r\n"
                       "FontSize= 8\r\nFontAttr= 0\r\nShowCheckBoxes= 0\r\nDebug= 0\r\n"
                       "CodePage= 0\r\nIgnorePrograms=\r\nPickHotkey=\r\n");
  EXPECT_FALSE(Exists(dir.File(L"scrapkeep.ini.new")));
}

TEST_F(SettingsFile, ValuesAreReadByTheNumberRulesAndTextsAreCut) {
  WriteIni(
      "ContextSize=\r\nMaxItems=abc\r\nWrapLineLength=12.7\r\nBackupCount= 2.5\r\n"
      "Debug=-1\r\nFontName=\"Quoted Face\"\r\nMiniX=300\r\nHistoryFile=" +
      std::string(300, 'h') + "\r\nSearchTerm=" + std::string(300, 's') +
      "\r\nUnknown=1\r\n[Other]\r\nx=y\r\n");
  SettingsGetSave(L"get");
  EXPECT_EQ(Settings.ContextSize, 0) << "present but empty reads as 0, not the default";
  EXPECT_EQ(Settings.MaxItems, 0);
  EXPECT_EQ(Settings.WrapLineLength, 13);
  EXPECT_EQ(Settings.BackupCount, 2);
  // -1 wraps to 4294967295 on reading and is saved in that form, so the sign does not come back.
  EXPECT_EQ(Settings.Debug, 4294967295u);
  EXPECT_STREQ(Settings.FontName, L"Quoted Face");
  EXPECT_EQ(Settings.MiniX, 300);
  EXPECT_EQ(std::wstring(Settings.HistoryFile), std::wstring(300, L'h')) << "kept whole";
  // The search term is cut to 259 characters, while the file name above, equally 300 long, is held
  // whole.
  EXPECT_EQ(std::wstring(Settings.SearchTerm), std::wstring(259, L's'));
  SettingsGetSave(L"save");
  const std::string ini = Ini();
  EXPECT_NE(ini.find("\r\nHistoryFile=" + std::string(300, 'h') + "\r\n"), std::string::npos);
  EXPECT_NE(ini.find("Debug= 4294967295\r\n"), std::string::npos);
  EXPECT_EQ(ini.find("MiniX"), std::string::npos) << "read but never written";
  EXPECT_EQ(ini.find("Unknown"), std::string::npos);
  EXPECT_EQ(ini.find("[Other]"), std::string::npos);
  // Without clearing, the 300 still in memory could hide that the saved file has no MiniX.
  ClearSettings();
  SettingsGetSave(L"get");
  EXPECT_EQ(Settings.MiniX, 170) << "the next run uses the default again";
}

// A file name up to the platform's longest path is read whole; a longer one can name no file
// and is reported, and the default name is used instead of a cut one.
TEST_F(SettingsFile, FileNamesUpToTheLongestPathAndALongerOneReported) {
  const struct {
    std::size_t length;
    bool reported;
  } cases[] = {{32767, false}, {32768, true}, {40000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    // The drive prefix takes 3 of the characters, so the value has exactly the length under test.
    const std::string value = "C:\\" + std::string(c.length - 3, 'x');
    WriteIni("HistoryFile=" + value + "\r\nExportFile=" + value + "\r\nMaxItems=7\r\n");
    ClearSettings();
    // Must be in place before the load, because it is the load that raises the box.
    BoxAnswerer ok(IDOK);
    SettingsGetSave(L"get");
    if (c.reported) {
      ASSERT_TRUE(ok.WaitForBox());
      EXPECT_EQ(ok.LastText().substr(0, 39), L"Untrapped Error #52 (Bad file name or n");
      EXPECT_EQ(std::wstring(Settings.HistoryFile), dir.File(L"history.txt"));
      EXPECT_EQ(std::wstring(Settings.ExportFile), dir.File(L"history_item.txt"));
    } else {
      EXPECT_EQ(ok.Count(), 0);
      EXPECT_EQ(std::wstring(Settings.HistoryFile), WideFromAnsi(value));
      EXPECT_EQ(std::wstring(Settings.ExportFile), WideFromAnsi(value));
    }
    // Holds in all three cases: a rejected file name does not cost the other keys their values.
    EXPECT_EQ(Settings.MaxItems, 7);
  }
}

TEST_F(SettingsFile, TheFileBesideTheExecutableNotTheCurrentFolder) {
  WriteIni("MaxItems=42\r\n");
  TempDir other;
  WriteBytes(other.File(L"scrapkeep.ini"), "[All]\r\nMaxItems=7\r\n");
  // The current folder belongs to the whole process, so the old one is noted and put back before
  // the test ends.
  wchar_t old[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, old);
  SetCurrentDirectoryW(other.Path().c_str());
  SettingsGetSave(L"get");
  SetCurrentDirectoryW(old);
  EXPECT_EQ(Settings.MaxItems, 42);
}

TEST_F(SettingsFile, OtherActionsDoNothing) {
  WriteIni("MaxItems=42\r\n");
  // Actions are matched exactly, case included. A load would set MaxItems to 42, and a save would
  // write many more keys, so the two checks notice an action that runs.
  SettingsGetSave(L"Get");
  SettingsGetSave(L"saved");
  EXPECT_EQ(Settings.MaxItems, 0);
  EXPECT_EQ(Ini(), "[All]\r\nMaxItems=42\r\n");
}

TEST_F(SettingsFile, AFailedWriteLeavesTheOldFile) {
  WriteIni("MaxItems=42\r\n");
  SettingsGetSave(L"get");
  // Folders in the way of every name of the new file make the write fail.
  const std::wstring ini = dir.File(L"scrapkeep.ini");
  for (int n = 1; n <= TemporaryNames; ++n)
    CreateDirectoryW(TemporaryName(ini, n).c_str(), nullptr);
  SettingsGetSave(L"save");
  for (int n = 1; n <= TemporaryNames; ++n) RemoveDirectoryW(TemporaryName(ini, n).c_str());
  EXPECT_EQ(Ini(), "[All]\r\nMaxItems=42\r\n");
}

TEST_F(SettingsFile, ALinkedFileStaysALinkAndAReadOnlyOneIsKept) {
  ASSERT_TRUE(CreateDirectoryW(dir.File(L"synced").c_str(), nullptr));
  const std::wstring target = dir.File(L"synced\\scrapkeep.ini");
  WriteBytes(target, "[All]\r\nMaxItems=42\r\n");
  ASSERT_TRUE(MakeSymbolicLink(dir, L"scrapkeep.ini", L"synced/scrapkeep.ini"));
  SettingsGetSave(L"get");
  EXPECT_EQ(Settings.MaxItems, 42);
  Settings.MaxItems = 43;
  SettingsGetSave(L"save");
  // Reading through the target's own path shows that the save followed the link; had it put a new
  // file in the link's place, the target would still hold 42.
  EXPECT_NE(ReadBytes(target).find("MaxItems= 43\r\n"), std::string::npos);
  EXPECT_TRUE(SamePath(FinalPath(dir.File(L"scrapkeep.ini")), FinalPath(target)));

  ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
  const std::string before = ReadBytes(target);
  // A changed value makes a save visible: without it, rewriting the same content would pass as
  // leaving the file alone.
  Settings.MaxItems = 44;
  SettingsGetSave(L"save");
  EXPECT_EQ(ReadBytes(target), before) << "a read-only settings file is left as it is";
  EXPECT_TRUE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_READONLY);
}

// Every text setting keeps characters outside the code page from one run to the next; the file
// stays ANSI, byte for byte, while no value needs more.
TEST_F(SettingsFile, TextValuesOutsideTheCodePageSurviveARun) {
  WriteBytes(dir.File(L"history.txt"), "");  // the system's code page, as before a new install
  const struct {
    wchar_t* field;  // in Settings
    int size;
    const wchar_t* value;
    bool unicode;
  } cases[] = {
      {Settings.HistoryFile, PathSettingSize, L"C:\\caf\u00e9\\history.txt", false},
      {Settings.HistoryFile, PathSettingSize, L"C:\\snow\u2603\\\u4e2d\u0101.txt", true},
      {Settings.ExportFile, PathSettingSize, L"C:\\x\\\u0101.txt", true},
      {Settings.FontName, SettingTextSize, L"Face \u0101", true},
      {Settings.SearchTerm, SettingTextSize, L"\u4e2d\u6587 term", true},
      {Settings.LastDateTime, SettingTextSize, L"07-04-2024  09:15:02\u2603", true},
      {Settings.IgnorePrograms, SettingTextSize, L"\u4e2d.exe;Vault.EXE", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(AnsiFromWide(c.value));
    ClearSettings();
    SettingsGetSave(L"get");
    lstrcpynW(c.field, c.value, c.size);
    SettingsGetSave(L"save");
    const std::string bytes = Ini();
    EXPECT_EQ(bytes.rfind("\xFF\xFE", 0) == 0, c.unicode);
    if (!c.unicode) {
      EXPECT_NE(bytes.find(AnsiFromWide(c.value)), std::string::npos);
    }
    ClearSettings();
    SettingsGetSave(L"get");
    EXPECT_EQ(std::wstring(c.field), c.value);
    EXPECT_EQ(Settings.MaxItems, 10) << "the other keys are read too";
    DeleteFileW(dir.File(L"scrapkeep.ini").c_str());
  }
}

// The code page and the ignored programs are read after the other keys and written after them;
// the code page named is the one of every conversion, while the settings file itself stays in
// the system's code page, which the profile reader reads. The history is kept in the system's
// code page (0, or its own number) or in UTF-8; any other value is told once and read as 0.
TEST_F(SettingsFile, CodePageAndIgnoredProgramsRoundTrip) {
  const struct {
    const char* lines;
    int codePage;    // the field, written back as read
    unsigned inUse;  // the conversions' code page
    const char* written;
    const wchar_t* told;  // the start of the box that tells of a value not used
  } cases[] = {
      {"", 0, 0, "CodePage= 0\r\nIgnorePrograms=\r\nPickHotkey=\r\n", nullptr},
      {"CodePage=65001\r\nIgnorePrograms=KeePass.exe; vault.exe\r\n", 65001, 65001,
       "CodePage= 65001\r\nIgnorePrograms=KeePass.exe; vault.exe\r\nPickHotkey=\r\n", nullptr},
      {"CodePage=1252\r\n", 1252, 1252, "CodePage= 1252\r\nIgnorePrograms=\r\nPickHotkey=\r\n",
       nullptr},
      {"CodePage=1253\r\n", 0, 0, "CodePage= 0\r\nIgnorePrograms=\r\nPickHotkey=\r\n",
       L"The settings file gives CodePage=1253, "},
      {"CodePage=65000\r\n", 0, 0, "CodePage= 0\r\nIgnorePrograms=\r\nPickHotkey=\r\n",
       L"The settings file gives CodePage=65000, "},
      {"CodePage=12345\r\n", 0, 0, "CodePage= 0\r\nIgnorePrograms=\r\nPickHotkey=\r\n",
       L"The settings file gives CodePage=12345, "},
      {"CodePage=-7\r\n", 0, 0, "CodePage= 0\r\nIgnorePrograms=\r\nPickHotkey=\r\n",
       L"The settings file gives CodePage=-7, "},
  };
  ASSERT_EQ(GetACP(), 1252u) << "the tests' LANG gives Wine the code page 1252";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    WriteIni(std::string("HistoryFile=C:\\caf\xE9.txt\r\n") + c.lines);
    ClearSettings();
    BoxAnswerer ok(IDOK);
    SettingsGetSave(L"get");
    EXPECT_EQ(Settings.CodePage, c.codePage);
    EXPECT_EQ(TextCodePage(), c.inUse);
    EXPECT_STREQ(Settings.HistoryFile, L"C:\\caf\u00e9.txt");
    if (c.told) {
      ASSERT_EQ(ok.Count(), 1) << "told once";
      EXPECT_EQ(ok.LastText().rfind(c.told, 0), 0u) << AnsiFromWide(ok.LastText());
    } else {
      EXPECT_EQ(ok.Count(), 0);
    }
    SettingsGetSave(L"save");
    const std::string ini = Ini();
    const std::string tail = "Debug= 0\r\n" + std::string(c.written);
    ASSERT_GE(ini.size(), tail.size());
    EXPECT_EQ(ini.substr(ini.size() - tail.size()), tail);
    EXPECT_NE(ini.find("HistoryFile=C:\\caf\xE9.txt\r\n"), std::string::npos)
        << "the settings file stays in the system's code page";
  }
  SetTextCodePage(0);
}

// A start with neither a settings file nor a history file is a new install: its history is
// kept in UTF-8. With either file there the code page stays the system's, as before.
TEST_F(SettingsFile, ANewInstallKeepsItsHistoryInUtf8) {
  const struct {
    bool ini;
    bool history;
    int codePage;
  } cases[] = {{false, false, 65001}, {false, true, 0}, {true, false, 0}, {true, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.ini) + " " + std::to_string(c.history));
    DeleteFileW(dir.File(L"scrapkeep.ini").c_str());
    DeleteFileW(dir.File(L"history.txt").c_str());
    if (c.ini) WriteIni("MaxItems=7\r\n");
    if (c.history) WriteBytes(dir.File(L"history.txt"), "");
    ClearSettings();
    SettingsGetSave(L"get");
    EXPECT_EQ(Settings.CodePage, c.codePage);
    EXPECT_EQ(TextIsUtf8(), c.codePage == 65001);
    SettingsGetSave(L"save");
    EXPECT_NE(Ini().find("\r\nCodePage= " + std::to_string(c.codePage) + "\r\n"),
              std::string::npos);
    ClearSettings();
    SettingsGetSave(L"get");
    EXPECT_EQ(Settings.CodePage, c.codePage) << "the next start reads what was written";
  }
  SetTextCodePage(0);
}

// The programs never recorded are the program's own list: read whole up to the longest value
// that any setting holds, written back whole; past that, the names cut off are told at start.
TEST_F(SettingsFile, IgnoredProgramsAreReadWholeAndNamesPastTheLimitTold) {
  std::string list;
  while (list.size() < 10000) list += "tool" + std::to_string(list.size()) + ".exe; ";
  list += "KeePass.exe";
  WriteIni("IgnorePrograms=" + list + "\r\n");
  {
    BoxAnswerer ok(IDOK);
    SettingsGetSave(L"get");
    EXPECT_EQ(ok.Count(), 0);
  }
  EXPECT_EQ(std::string(AnsiFromWide(Settings.IgnorePrograms)), list);
  SettingsGetSave(L"save");
  EXPECT_NE(Ini().find("\r\nIgnorePrograms=" + list + "\r\n"), std::string::npos)
      << "written back whole";

  // Past the 32,767 characters of the longest field: the names from the one cut on are told.
  std::string longList(32760, 'x');
  longList += ";ab.exe; KeePass.exe ;vault.exe";
  WriteIni("IgnorePrograms=" + longList + "\r\n");
  ClearSettings();
  BoxAnswerer ok(IDOK);
  SettingsGetSave(L"get");
  ASSERT_EQ(ok.Count(), 1);
  const std::wstring told = ok.LastText();
  EXPECT_NE(told.find(L"IgnorePrograms"), std::wstring::npos);
  EXPECT_NE(told.find(L"\r\nKeePass.exe; vault.exe"), std::wstring::npos)
      << AnsiFromWide(told.substr(0, 400)) << " ... "
      << AnsiFromWide(told.substr(told.size() > 200 ? told.size() - 200 : 0));
  EXPECT_EQ(told.find(L"ab.exe"), std::wstring::npos) << "a name read whole is not told";
  EXPECT_EQ(std::wcslen(Settings.IgnorePrograms), 32767u);
}

// The settings are read from the section in one call; every key must read as the profile
// reader's own GetPrivateProfileStringW gives it, for files of every shape the reader parses.
TEST_F(SettingsFile, EveryKeyReadsAsTheProfileReaderGivesItKeyByKey) {
  const std::string quoted258 = "\"" + std::string(258, 'q') + "\"";
  const std::string quoted259 = "'" + std::string(259, 'q') + "'";
  const std::string quoted260 = "\"" + std::string(260, 'q') + "\"";
  const std::string cases[] = {
      // Blanks and tabs around names and values, names in any case.
      "  AutoCapture  =  0  \r\n\tContextSize\t=\t7\t\r\nfontname=Arial Narrow\r\n"
      "MAXITEMS=12\r\nsysTRAY = 1\r\n",
      // The first of two entries of a name; a line of the name alone before its entry.
      "MaxItems=3\r\nMaxItems=4\r\nAsk\r\nAsk=0\r\nSearchTerm=a=b\r\n",
      // Quotes around a whole value, and quotes that are not around it.
      "FontName='Single'\r\nSearchTerm=\"a\r\nExportFile=\"\"\r\nPickHotkey='Ctrl+F12\"\r\n"
      "IgnorePrograms=\"a.exe; b.exe\"\r\nMaxItems=\"9\"\r\nOldW='x'y'\r\n",
      // Quoted values at the length the field holds.
      "SearchTerm=" + quoted258 + "\r\nFontName=" + quoted259 + "\r\nPickHotkey=" + quoted260 +
          "\r\n",
      // Comments, empty values, names and lines, other sections, a second section "All".
      ";AutoCapture=0\r\n\r\nFontName=\r\n=5\r\nAuto Capture=0\r\n[Other]\r\nSysTray=1\r\n"
      "[all]\r\nMaxItems=77\r\n[All]\r\nContextSize=9\r\n",
      // The window's keys, and keys after a section of another name.
      "Left=12\r\nTop= -40\r\nWidth=300\r\nHeight=x\r\n[More]\r\nAsk=0\r\n",
      // Nothing of the section but its name.
      "",
  };
  const auto read = [&](const SettingKey& key, std::size_t size, const std::wstring& def) {
    std::vector<wchar_t> buf(size, L'\0');
    const DWORD n =
        GetPrivateProfileStringW(L"All", key.name, def.c_str(), buf.data(),
                                 static_cast<DWORD>(size), dir.File(L"scrapkeep.ini").c_str());
    return std::wstring(buf.data(), std::min<std::size_t>(n, size - 1));
  };
  for (const std::string& lines : cases) {
    SCOPED_TRACE(lines.substr(0, 120));
    // The stamp's default is the clock, which moves: every case gives it.
    WriteIni("LastDateTime=01-02-2024  03:04:05\r\n" + lines);
    ClearSettings();
    SettingsGetSave(L"get");
    const WindowPlace place = ReadWindowKeys();
    auto expected = std::make_unique<SettingsRecord>();
    const std::wstring folder = ExeFolder();
    const auto& keys = SettingKeys();
    for (const SettingKey& key : keys) {
      SCOPED_TRACE(AnsiFromWide(key.name));
      const std::wstring def = DefaultValue(key, folder, L"");
      if (key.kind == KeyKind::Window) {
        const int given = ReadInteger(read(key, SettingTextSize, def));
        const int got = &key == &keys[0]   ? place.left
                        : &key == &keys[1] ? place.top
                        : &key == &keys[2] ? place.width
                                           : place.height;
        EXPECT_EQ(got, given);
        continue;
      }
      const bool whole = key.kind == KeyKind::Path || key.kind == KeyKind::LongText;
      StoreSetting(*expected, key, read(key, whole ? LongestValue(key) + 2 : SettingTextSize, def));
      EXPECT_EQ(AnsiFromWide(SettingText(Settings, key)),
                AnsiFromWide(SettingText(*expected, key)));
    }
  }
}

}  // namespace
