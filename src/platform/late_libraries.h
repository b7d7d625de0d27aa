// The functions of the shell, the common dialogs and COM that the program calls only now and
// then. Their libraries are loaded at the first call instead of with the program: linked at
// start, they and the libraries they bring (nine under Wine) add about 15 ms to every start.
// Each behaves as the function it stands for; where its library cannot be loaded it fails as
// that function fails, with ERROR_MOD_NOT_FOUND or ERROR_PROC_NOT_FOUND as the last error.
#pragma once

#include "platform/win.h"

namespace scrapkeep {

// Shell_NotifyIconW.
BOOL NotifyIcon(DWORD message, NOTIFYICONDATAW* data);

// ShellExecuteW, with COM started on this thread first (the shell may hand the file to an
// extension that needs it).
HINSTANCE ShellExecuteLate(HWND owner, const wchar_t* verb, const wchar_t* file,
                           const wchar_t* parameters, const wchar_t* folder, int show);

// ChooseFontW, GetSaveFileNameW (COM started first, for the dialog's shell views) and
// CommDlgExtendedError.
BOOL ChooseFontLate(CHOOSEFONTW* choice);
BOOL GetSaveFileNameLate(OPENFILENAMEW* names);
DWORD CommDlgExtendedErrorLate();

// COM on the window's thread, started at the first call that needs it and ended once at the
// end of the run when it was started.
void StartComOnce();
void EndCom();

}  // namespace scrapkeep
