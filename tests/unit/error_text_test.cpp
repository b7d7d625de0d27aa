/*
 * Pins the wording users see for an error and the layout of a trace line. A system error code maps
 * to a report number, the number to a description, and the report joins both with a tag of the
 * procedure's name.
 */
#include "platform/error_text.h"

#include "app/trace_line.h"

#include <gtest/gtest.h>

namespace scrapkeep {
namespace {

TEST(ErrorText, ReportReadsExactly) {
  // The tag is the name in capitals, cut to eight letters: SaveHistory becomes SAVEHIST.
  EXPECT_EQ(ErrorReportText(61, "SaveHistory"),
            L"Untrapped Error #61 (Disk full)\r\nhas occurred following execution of SAVEHIST"
            L"\r\n\r\nPress OK to continue, Cancel to terminate");
  EXPECT_EQ(ProcedureTag("Load"), L"LOAD");
}

TEST(ErrorText, EveryListedNumberHasItsDescription) {
  struct {
    int number;
    const wchar_t* text;
  } cases[] = {{7, L"Out of memory"},
               {9, L"Subscript/Pointer out of range"},
               {52, L"Bad file name or number"},
               {53, L"File not found"},
               {54, L"Bad file mode"},
               {57, L"Device I/O error"},
               {61, L"Disk full"},
               {70, L"Permission denied"},
               {75, L"Path/file access error"},
               {76, L"Path not found"}};
  for (const auto& c : cases) EXPECT_EQ(ErrorDescription(c.number), c.text);
}

TEST(ErrorText, SystemErrorsMapToReportNumbers) {
  EXPECT_EQ(ErrorNumberFromSystem(2), 53);
  EXPECT_EQ(ErrorNumberFromSystem(3), 76);
  EXPECT_EQ(ErrorNumberFromSystem(5), 70);
  // A sharing violation (32) reports as 75, apart from access denied (5), which gives 70.
  EXPECT_EQ(ErrorNumberFromSystem(32), 75);
  EXPECT_EQ(ErrorNumberFromSystem(112), 61);
  EXPECT_EQ(ErrorNumberFromSystem(8), 7);
  EXPECT_EQ(ErrorNumberFromSystem(1117), 57);
}

TEST(TraceLine, SixDigitsAtLeastThenTwoBlanks) {
  EXPECT_EQ(TraceLine(1, "LOADHISTORY"), "000001  LOADHISTORY");
  // Unlike the report's tag, the name here keeps its case and full length.
  EXPECT_EQ(TraceLine(57, "WM_DrawClipBoard"), "000057  WM_DrawClipBoard");
  EXPECT_EQ(TraceLine(999999, "X"), "999999  X");
  // A seventh digit widens the line; the number is not cut.
  EXPECT_EQ(TraceLine(1000000, "X"), "1000000  X");
}

}  // namespace
}  // namespace scrapkeep
