#!/usr/bin/env bash
# Builds and runs the benchmarks under Wine on a virtual display: the program's own code in
# process (precise), then the real exe as a user meets it (includes Wine's process start and the
# probe's polling, about 0.1 s).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here/.."
bash scripts/setup.sh >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows --target bench_inprocess scrapkeep probe
source scripts/wine-env.sh
wine_env_start own
trap wine_env_stop EXIT
echo "== in process (best of 3) =="
wine build/windows/bench/bench_inprocess.exe 3
echo "== the real exe =="
python3 bench/bench_exe.py build/windows/src/scrapkeep.exe build/windows/tests/probe.exe build/windows
