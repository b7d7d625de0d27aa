#!/usr/bin/env bash
# Runs a Windows program under Wine at another DPI: scripts/wine-dpi.sh 144 prog.exe [args].
# Wine takes its DPI from the registry value LogPixels when a process starts. The value is set
# in a prefix of its own beside the usual one (made once, checked on every run), so the usual
# prefix and the tests that run in it never see another DPI, whatever happens to this run.
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dpi="$1"
shift
base="${WINEPREFIX:-$here/../build/wineprefix}"
export WINEPREFIX="$base-dpi$dpi"
source "$here/wine-env.sh"
wine_env_prefix
want="$(printf '0x%x' "$dpi")"
for key in 'HKCU\Control Panel\Desktop' \
           'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
  if ! wine reg query "$key" /v LogPixels 2>/dev/null | grep -qi "REG_DWORD[[:space:]]*$want"; then
    wine reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  fi
done
# Every process of the prefix, its desktop too, starts after the value is in place.
wineserver -k >/dev/null 2>&1 || true
wineserver -w
export SCRAPKEEP_EXPECT_DPI="$dpi"
wine "$@"
status=$?
wineserver -k >/dev/null 2>&1 || true
exit $status
