// The process start: the common controls come before the program's own code. COM is started
// where it is first needed (platform/late_libraries.h), and ended here.
#include "mainwindow/main_window.h"

#include "app/start_stamps.h"
#include "platform/late_libraries.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  scrapkeep::StartStamp("WinMain");
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES |
                                            ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  scrapkeep::StartStamp("common controls");
  const int code = scrapkeep::ProgramMain();
  scrapkeep::EndCom();
  return code;
}
