# Sourced by the run and test scripts: a Wine prefix under build/ made once and reused, and a
# display (the user's, or a virtual one started here). Call wine_env_start, then wine_env_stop.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8
export SCRAPKEEP_LANG=C.UTF-8

XVFB_PID=""

wine_env_prefix() {
  if [ ! -f "$WINEPREFIX/.scrapkeep-ready" ]; then
    echo "wine: creating the prefix $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    # Wine's own desktop with a taskbar and notification area, shared by every process.
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d shell /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shell /d 1024x768 /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.scrapkeep-ready"
  fi
  # A crash ends its process at once, with the debugger's trace on its output: Wine's debugger
  # would otherwise open its crash dialog, which nobody answers on a virtual display, and hold
  # the crashed process (and its test) until CTest's limit.
  if [ ! -f "$WINEPREFIX/.scrapkeep-crash-trace" ]; then
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
      >/dev/null 2>&1 && touch "$WINEPREFIX/.scrapkeep-crash-trace"
  fi
  # Wine finds the fonts of Debian's fonts-wine only in the prefix's own Fonts folder; without
  # Marlett the caption buttons draw as letters, without MS Sans Serif another face stands in.
  # Each missing one is copied, so a copy cut short by an earlier run is completed.
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  if [ -d /usr/share/wine/fonts ]; then
    mkdir -p "$fonts"
    cp -n /usr/share/wine/fonts/* "$fonts/" 2>/dev/null || true
  fi
}

# Starts a virtual display unless one is wanted and available ($1 = "own" forces a new one).
wine_env_start() {
  if [ "${1:-}" = "own" ] || [ -z "${DISPLAY:-}" ]; then
    local n=$(( 90 + RANDOM % 400 ))
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$n"
    # Patient: on a busy machine the server may take seconds to listen.
    for _ in $(seq 1 600); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
    [ -e "/tmp/.X11-unix/X$n" ] || echo "wine: the display :$n did not start" >&2
  fi
  wine_env_prefix
}

wine_env_stop() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" >/dev/null 2>&1 || true; wait "$XVFB_PID" 2>/dev/null || true; fi
}
