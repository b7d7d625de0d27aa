#!/usr/bin/env bash
# Runs a Windows program under Wine with the test environment (prefix, display, code page).
# CTest uses it as the emulator of the cross build.
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export WINEPREFIX="${WINEPREFIX:-$here/../build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export LANG="${SCRAPKEEP_LANG:-C.UTF-8}"
exec wine "$@"
