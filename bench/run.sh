#!/usr/bin/env bash
# Builds the program and the benchmark's helpers, then measures the real exe under Wine on a
# virtual display beside its floors, on histories of the given sizes (default: 1,000, 10,000,
# 100,000 and 1,000,000 records; generated once and kept in build/windows/bench-data). The
# 1,000-record size is always measured: the "flat in N" figures compare with it.
#   bash bench/run.sh [--utf8] [--race | --pick | --other-writer] [RECORDS ...]   (--utf8:
#   CodePage=65001 on UTF-8 histories; --race: only the race of quick copies against the bare
#   listener; --pick: only the pick window's figures; --other-writer: only the records of
#   another writer lost while the program saves)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here/.."
bash scripts/setup.sh >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows --target scrapkeep release_package bench_poller bench_floors probe
source scripts/wine-env.sh
wine_env_start own
# Wine first, so nothing holds the benchmark's own file system when it is unmounted.
trap 'wine_env_stop; python3 bench/run_bench.py --cleanup build/windows' EXIT
python3 bench/run_bench.py build/windows "$@"
