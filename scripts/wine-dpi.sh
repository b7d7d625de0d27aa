#!/usr/bin/env bash
# Runs a Windows program under Wine at another DPI, and on another desktop size when asked:
#   scripts/wine-dpi.sh 144 prog.exe [args]
#   scripts/wine-dpi.sh 192 --desktop 1920x1080 prog.exe [args]
# Wine takes its DPI from the registry value LogPixels when a process starts, and the size of its
# desktop from the prefix's desktop setting. Both are set in a prefix of their own beside the
# usual one (made once, checked on every run), so the usual prefix and the tests that run in it
# never see another DPI or desktop, whatever happens to this run.
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dpi="$1"
shift
desktop=""
if [ "${1:-}" = "--desktop" ]; then
  desktop="$2"
  shift 2
fi
base="${WINEPREFIX:-$here/../build/wineprefix}"
export WINEPREFIX="$base-dpi$dpi${desktop:+-$desktop}"
source "$here/wine-env.sh"
wine_env_prefix
want="$(printf '0x%x' "$dpi")"
for key in 'HKCU\Control Panel\Desktop' \
           'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
  if ! wine reg query "$key" /v LogPixels 2>/dev/null | grep -qi "REG_DWORD[[:space:]]*$want"; then
    wine reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  fi
done
if [ -n "$desktop" ] &&
   ! wine reg query 'HKCU\Software\Wine\Explorer\Desktops' /v shell 2>/dev/null |
     grep -q "REG_SZ[[:space:]]*$desktop\$"; then
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shell /d "$desktop" /f >/dev/null 2>&1
fi
# Every process of the prefix, its desktop too, starts after the values are in place.
wineserver -k >/dev/null 2>&1 || true
wineserver -w
export SCRAPKEEP_EXPECT_DPI="$dpi"
[ -n "$desktop" ] && export SCRAPKEEP_EXPECT_DESKTOP="$desktop"
wine "$@"
status=$?
wineserver -k >/dev/null 2>&1 || true
exit $status
