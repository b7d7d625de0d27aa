// Times the program's own code on histories of 1,000, 10,000 and 100,000 records, in the real
// window under Wine: start until the list is filled, and one capture until the file is saved and
// the list rebuilt. Prints one line a size.
#include <cstdio>
#include <string>

#include "capture/clipboard_capture.h"
#include "history/history_store.h"
#include "history_gen.h"
#include "mainwindow/main_window.h"
#include "platform/paths.h"
#include "settings/settings_file.h"
#include "test_support.h"
#include "view/history_list.h"

using namespace scrapkeep;

namespace {

double Now() {
  LARGE_INTEGER f{}, c{};
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  const int sizes[] = {1000, 10000, 100000};
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  std::printf("%-8s %12s %12s %12s %12s\n", "records", "start ms", "capture ms", "rebuild ms",
              "save ms");
  for (int n : sizes) {
    double best[4] = {1e9, 1e9, 1e9, 1e9};
    for (int round = 0; round < rounds; ++round) {
      testsupport::MainWindowFixture f("", GenerateHistory(n), false);
      const double t0 = Now();
      f.Start();
      const double t1 = Now();
      testsupport::SetClipboardTextAsOther(L"a new clipboard text\r\nwith two lines");
      const double t2 = Now();
      CaptureClipboardNow();
      const double t3 = Now();
      LoadList();
      HighlightMostRecent();
      const double t4 = Now();
      SaveHistory();
      const double t5 = Now();
      if (RecordCount() != n + 1 || RowCount() != n + 1) {
        std::printf("unexpected counts %d %d\n", RecordCount(), RowCount());
        return 1;
      }
      const double v[4] = {t1 - t0, t3 - t2, t4 - t3, t5 - t4};
      for (int i = 0; i < 4; ++i) best[i] = v[i] < best[i] ? v[i] : best[i];
    }
    std::printf("%-8d %12.1f %12.1f %12.1f %12.1f\n", n, best[0] * 1e3, best[1] * 1e3,
                best[2] * 1e3, best[3] * 1e3);
  }
  return 0;
}
