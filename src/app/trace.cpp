#include "app/trace.h"

#include "app/main_handles.h"
#include "app/trace_line.h"
#include "platform/text.h"
#include "platform/win.h"
#include "settings/settings_model.h"

namespace scrapkeep {

namespace {

unsigned long TraceLineNumber = 0;
HANDLE TraceConsole = nullptr;

// Set once the orderly end of the run is done.
const HANDLE RunEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);

// Windows gives a handler of the console's close about five seconds before it ends the process.
constexpr DWORD EndWait = 4000;

}  // namespace

// By default closing the console ends the process at once: the settings would not be written
// and a save in progress would be cut off. Instead the window thread is asked for the orderly
// end (settings written, pending save finished, tray icon removed) and the handler, which runs
// on a thread of its own, waits for it, within the time the platform allows, before returning;
// the platform then ends the process. Ctrl+C and Ctrl+Break in the console end nothing.
BOOL WINAPI ConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  const HWND main = MainDialog;
  if (!main || !IsWindow(main) || !RunEnded) return FALSE;
  ResetEvent(RunEnded);
  if (!PostMessageW(main, WM_EndRun, 0, 0)) return FALSE;
  WaitForSingleObject(RunEnded, EndWait);
  return TRUE;
}

namespace {

// The console's window belongs to the console host, not to this process: under Wine a click on
// its close box ends the process at once, without the control handler. The close box and the
// Close item of its window menu are taken away; Exit ends the program.
void RemoveConsoleCloseBox() {
  const HWND console = GetConsoleWindow();
  if (!console) return;
  if (const HMENU menu = GetSystemMenu(console, FALSE)) DeleteMenu(menu, SC_CLOSE, MF_BYCOMMAND);
  // Wine gives no other process the window's menu: without a window menu the caption has no
  // close box at all.
  const LONG_PTR style = GetWindowLongPtrW(console, GWL_STYLE);
  if (style & WS_SYSMENU) {
    SetWindowLongPtrW(console, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_SYSMENU));
    SetWindowPos(console, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
}

}  // namespace

void NoteRunEnded() {
  if (RunEnded) SetEvent(RunEnded);
}

void CPRINT(const std::string& text) {
  ++TraceLineNumber;
  const std::string line = TraceLine(TraceLineNumber, text);
  if (!TraceConsole) {
    AllocConsole();
    TraceConsole = GetStdHandle(STD_OUTPUT_HANDLE);
    SetConsoleCtrlHandler(ConsoleControl, TRUE);
    RemoveConsoleCloseBox();
  }
  const std::wstring wide = WideFromAnsi(line + "\r\n");
  DWORD written = 0;
  WriteConsoleW(TraceConsole, wide.c_str(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

void Trace(const char* procedure) {
  if (Settings.Debug != 0) CPRINT(procedure);
}

}  // namespace scrapkeep
