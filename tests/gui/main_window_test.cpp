#include <gtest/gtest.h>

#include "mainwindow/main_window.h"
#include "platform/paths.h"
#include "settings/settings_file.h"
#include "test_support.h"

using namespace scrapkeep;

TEST(MainWindow, Placeholder) { SUCCEED(); }
