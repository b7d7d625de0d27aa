#include "platform/late_libraries.h"

#include <objbase.h>

#include <string>

namespace scrapkeep {

namespace {

// A system library by its full path: a bare name is searched in the program's folder first,
// where a library of that name placed beside the exe would be loaded instead.
HMODULE SystemLibrary(const wchar_t* name) {
  wchar_t system[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  const std::wstring path = std::wstring(system, n) + L"\\" + name;
  return LoadLibraryW(path.c_str());
}

// The function's address in the library, loaded once; nullptr, with the last error set, when
// either is missing.
template <typename Function>
Function* Late(const wchar_t* library, const char* name) {
  HMODULE module = GetModuleHandleW(library);
  if (!module) module = SystemLibrary(library);
  if (!module) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  auto* address =
      reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  if (!address) SetLastError(ERROR_PROC_NOT_FOUND);
  return address;
}

bool ComStarted = false;

}  // namespace

void StartComOnce() {
  if (ComStarted) return;
  static auto* start = Late<HRESULT WINAPI(void*)>(L"ole32.dll", "CoInitialize");
  // Either outcome but a failure is balanced by one CoUninitialize at the end.
  if (start && SUCCEEDED(start(nullptr))) ComStarted = true;
}

void EndCom() {
  if (!ComStarted) return;
  static auto* end = Late<void WINAPI()>(L"ole32.dll", "CoUninitialize");
  if (end) end();
  ComStarted = false;
}

BOOL NotifyIcon(DWORD message, NOTIFYICONDATAW* data) {
  static auto* notify =
      Late<BOOL WINAPI(DWORD, NOTIFYICONDATAW*)>(L"shell32.dll", "Shell_NotifyIconW");
  return notify ? notify(message, data) : FALSE;
}

HINSTANCE ShellExecuteLate(HWND owner, const wchar_t* verb, const wchar_t* file,
                           const wchar_t* parameters, const wchar_t* folder, int show) {
  StartComOnce();
  static auto* execute = Late<HINSTANCE WINAPI(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT)>(
      L"shell32.dll", "ShellExecuteW");
  if (!execute) return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_DLLNOTFOUND));
  return execute(owner, verb, file, parameters, folder, show);
}

BOOL ChooseFontLate(CHOOSEFONTW* choice) {
  static auto* choose = Late<BOOL WINAPI(CHOOSEFONTW*)>(L"comdlg32.dll", "ChooseFontW");
  return choose ? choose(choice) : FALSE;
}

BOOL GetSaveFileNameLate(OPENFILENAMEW* names) {
  StartComOnce();
  static auto* ask = Late<BOOL WINAPI(OPENFILENAMEW*)>(L"comdlg32.dll", "GetSaveFileNameW");
  return ask ? ask(names) : FALSE;
}

DWORD CommDlgExtendedErrorLate() {
  static auto* error = Late<DWORD WINAPI()>(L"comdlg32.dll", "CommDlgExtendedError");
  return error ? error() : 0;
}

}  // namespace scrapkeep
