/*
 * Starts the real main window on a small history and checks what it shows then: title, window tag,
 * rows, status text, visibility and keyboard focus.
 */
#include <gtest/gtest.h>

#include "commands/command_ids.h"
#include "history/history_store.h"
#include "mainwindow/main_window.h"
#include "settings/settings_file.h"
#include "test_support.h"
#include "view/history_list.h"

using namespace scrapkeep;
using namespace testsupport;

TEST(MainWindow, StartsWithTitleAndListsTheHistory) {
  MainWindowFixture f("", HistoryBytes({"hello", "a\r\nb"}));
  wchar_t title[64] = {};
  GetWindowTextW(MainDialog, title, 64);
  EXPECT_STREQ(title, L"Scrapkeep   v1.14");
  EXPECT_EQ(GetWindowLongPtrW(MainDialog, GWLP_USERDATA), MainWindowTag);
  // The record of two lines takes one row here, with its first line as the content and 2 as its
  // line count.
  EXPECT_EQ(f.Rows(), (std::vector<std::wstring>{L" 1|hello| 1|03-07-2024  14:05:09",
                                                 L" 2|a| 2|03-07-2024  14:05:09"}));
  EXPECT_EQ(f.Status(), L"Items:  2   03-07-2024  14:05:09");
}

TEST(MainWindow, TheListHasTheKeyboardOnceShown) {
  MainWindowFixture f("", HistoryBytes({"a"}));
  EXPECT_TRUE(IsWindowVisible(MainDialog));
  EXPECT_EQ(GetFocus(), ListView);
}
