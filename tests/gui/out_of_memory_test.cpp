// Edits of the history when memory runs out: each reports error 7 and keeps the history, in
// memory and on disk, as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "commands/command_ids.h"
#include "history/history_store.h"
#include "mainwindow/main_window.h"
#include "record_helpers.h"
#include "test_support.h"
#include "view/history_list.h"

namespace {

// While non-zero, every allocation of at least this many bytes fails, as in an address space
// without a free block of that size; smaller ones go on.
std::atomic<std::size_t> FailFrom{0};

class FailingAllocations {
 public:
  explicit FailingAllocations(std::size_t from) { FailFrom = from; }
  ~FailingAllocations() { FailFrom = 0; }
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

}  // namespace

// The test program's own allocation functions, for every allocation of the program's code. They
// take memory as the library's own do (malloc), whose operator delete frees it.
void* operator new(std::size_t size) {
  const std::size_t from = FailFrom.load(std::memory_order_relaxed);
  if (from != 0 && size >= from) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return ::operator new(size);
}
using namespace scrapkeep;
using namespace testsupport;

namespace {

struct EditCase {
  const char* name;
  const char* ini;
  int record;  // the record selected first, or 0
  int command;
  const wchar_t* procedure;
};

class EditWithoutMemory : public ::testing::TestWithParam<EditCase> {};

// The history's block is shared with a save in progress (a snapshot the writer holds), so an
// edit needs a copy of it: no block of that size is to be had.
TEST_P(EditWithoutMemory, ReportsErrorSevenAndKeepsTheHistory) {
  const EditCase& c = GetParam();
  const std::string file = HistoryBytes({"one\r\ntwo", "three", "four", "five", "six"});
  MainWindowFixture f(c.ini, file);
  if (c.record) SelectRow(RowOfRecord(c.record));
  const std::string bytes(History.Bytes());
  const HistorySnapshot saving = History.Snapshot();
  BoxAnswerer ok(IDOK);  // the confirmation too, where there is one
  {
    const FailingAllocations fail(32 * 1024);
    f.Command(c.command);
  }
  ASSERT_TRUE(ok.WaitForBox());
  const std::wstring report = std::wstring(
                                  L"Untrapped Error #7 (Out of memory)\r\n"
                                  L"has occurred following execution of ") +
                              c.procedure + L"\r\n";
  EXPECT_EQ(ok.LastText().substr(0, report.size()), report);
  EXPECT_EQ(History.Bytes(), bytes);
  EXPECT_EQ(RowCount(), 5);
  WaitForHistoryWrites();
  EXPECT_EQ(ReadBytes(f.HistoryFile()), file);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, EditWithoutMemory,
    ::testing::Values(EditCase{"Reduce", "MaxItems=2\r\nAsk=0\r\n", 4, ID_ReduceHistory,
                               L"DLGPROC"},
                      EditCase{"Delete", "Ask=0\r\n", 2, ID_DeleteItem, L"DELETEIT"},
                      EditCase{"MakeMostRecent", "", 1, ID_MakeMostRecent, L"MAKEMOST"},
                      EditCase{"WrapNow", "", 1, ID_WrapItemNow, L"WRAPNOW"},
                      EditCase{"SampleData", "", 0, ID_LoadSampleData, L"LOADSAMP"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
