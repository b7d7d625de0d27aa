#include "app/dpi.h"

#include "platform/handles.h"

namespace scrapkeep {

namespace {

UINT MainWindowDpi = 0;

// Functions that older systems lack (Windows 7 has none of them), looked up once.
template <typename F>
F User32Function(const char* name) {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                : nullptr;
}

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
using SetDialogDpiFn = BOOL(WINAPI*)(HWND, int, int);
using SystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
using ParametersForDpiFn = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);

UINT ScreenDpi() {
  const WindowDC screen(nullptr);
  const int dpi = GetDeviceCaps(screen.Get(), LOGPIXELSX);
  return dpi > 0 ? static_cast<UINT>(dpi) : BaseDpi;
}

}  // namespace

UINT WindowDpi(HWND window) {
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
  if (window && getDpiForWindow) {
    const UINT dpi = getDpiForWindow(window);
    if (dpi != 0) return dpi;
  }
  return ScreenDpi();
}

UINT MonitorDpi(HMONITOR monitor) {
  // GetDpiForMonitor lives in shcore, which Windows 7 lacks: looked up once.
  using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto getDpiForMonitor = [] {
    const HMODULE shcore = LoadLibraryW(L"shcore.dll");
    return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  UINT x = 0, y = 0;
  constexpr int EffectiveDpi = 0;  // MDT_EFFECTIVE_DPI
  if (monitor && getDpiForMonitor && SUCCEEDED(getDpiForMonitor(monitor, EffectiveDpi, &x, &y)) &&
      x != 0)
    return x;
  return ScreenDpi();
}

UINT MainDpi() {
  return MainWindowDpi ? MainWindowDpi : WindowDpi(nullptr);
}

void SetMainDpi(UINT dpi) {
  MainWindowDpi = dpi;
}

void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi) {
  static const auto adjustForDpi = User32Function<AdjustForDpiFn>("AdjustWindowRectExForDpi");
  if (adjustForDpi && adjustForDpi(&rect, style, FALSE, exStyle, dpi)) return;
  AdjustWindowRectEx(&rect, style, FALSE, exStyle);
}

int SystemMetricForDpi(int index, UINT dpi) {
  static const auto forDpi = User32Function<SystemMetricsForDpiFn>("GetSystemMetricsForDpi");
  return forDpi ? forDpi(index, dpi) : GetSystemMetrics(index);
}

NONCLIENTMETRICSW NonClientMetricsForDpi(UINT dpi) {
  static const auto forDpi = User32Function<ParametersForDpiFn>("SystemParametersInfoForDpi");
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (!forDpi || !forDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi))
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  return metrics;
}

void KeepDialogLayoutOnDpiChange(HWND dialog) {
  static const auto setBehavior = User32Function<SetDialogDpiFn>("SetDialogDpiChangeBehavior");
  // DDC_DISABLE_ALL: no font or size change by the dialog manager.
  constexpr int DisableAll = 1;
  if (setBehavior && dialog) setBehavior(dialog, DisableAll, DisableAll);
}

LOGFONTW DialogLogFont(UINT dpi) {
  LOGFONTW lf{};
  lf.lfHeight = -MulDiv(8, static_cast<int>(dpi), 72);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpyW(lf.lfFaceName, L"MS Sans Serif");
  return lf;
}

HFONT CreateDialogFont(UINT dpi) {
  const LOGFONTW lf = DialogLogFont(dpi);
  return CreateFontIndirectW(&lf);
}

}  // namespace scrapkeep
