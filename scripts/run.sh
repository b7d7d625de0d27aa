#!/usr/bin/env bash
# Installs what is missing, builds scrapkeep.exe and starts it under Wine from build/run/.
# Without a display it runs on a virtual one and writes a screenshot to build/run/screenshot.png.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here/.."
bash scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target scrapkeep
source scripts/wine-env.sh
mkdir -p build/run
cp build/windows/src/scrapkeep.exe build/run/
if [ -n "${DISPLAY:-}" ]; then
  wine_env_start
  wine build/run/scrapkeep.exe
else
  wine_env_start own
  trap wine_env_stop EXIT
  wine build/run/scrapkeep.exe &
  sleep 6
  import -window root build/run/screenshot.png
  echo "Scrapkeep is running on the virtual display $DISPLAY; screenshot: build/run/screenshot.png"
  echo "Press Enter to end it."
  read -r _ || sleep 30
fi
