// A history file whose full name is longer than the 259 characters of other settings texts.
#include <gtest/gtest.h>

#include <string>

#include "commands/command_ids.h"
#include "history/history_store.h"
#include "mainwindow/main_window.h"
#include "platform/text.h"
#include "settings/settings_file.h"
#include "test_support.h"
#include "view/history_list.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

TEST(LongPaths, AHistoryFileBeyondTwoHundredAndFiftyNineCharactersIsTheOneUsed) {
  // With false as the third argument the window waits for f.Start(), so the settings file can be
  // written first, once the long name is known.
  MainWindowFixture f("", "", false);
  std::wstring folder = f.Dir().Path();
  // CreateDirectoryW makes one level per call, so each folder must exist before the next. Three
  // names of 100 characters and their backslashes add 303, which takes the full name past 300
  // whatever folder the fixture has.
  for (wchar_t part : {L'a', L'b', L'c'}) {
    folder += std::wstring(100, part) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  }
  const std::wstring file = folder + L"history.txt";
  ASSERT_GT(file.size(), 300u);
  WriteBytes(file, HistoryBytes({"first", "second"}));
  const std::string fileLine = "HistoryFile=" + AnsiFromWide(file) + "\r\n";
  WriteBytes(f.IniFile(), "[All]\r\nAutoCapture=0\r\n" + fileLine);
  f.Start();
  EXPECT_EQ(std::wstring(Settings.HistoryFile), file);
  EXPECT_EQ(RowCount(), 2) << "the records of that file are listed";
  SetClipboardTextAsOther(L"third");
  f.Command(ID_PasteClipboard);
  EXPECT_EQ(ReadBytes(file), std::string(History.Bytes())) << "and a capture is saved to it";
  EXPECT_EQ(RecordCount(), 3);
  f.Close();
  // The line break put in front ties the match to the start of a line, and the one inside fileLine
  // to its end.
  EXPECT_NE(ReadBytes(f.IniFile()).find("\r\n" + fileLine), std::string::npos)
      << "the settings keep the whole name";
}

}  // namespace
