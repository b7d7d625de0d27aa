#!/usr/bin/env bash
# Installs what is missing, builds the trees and runs every test: the core natively under the
# sanitizers with its fuzz targets, its tests again under ThreadSanitizer, then the exe's tests
# under Wine on a display of their own.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here/.."

bash scripts/setup.sh || exit 1
source scripts/wine-env.sh

status=0
cmake --preset native >/dev/null && cmake --build --preset native || exit 1
cmake --preset native-tsan >/dev/null && cmake --build --preset native-tsan || exit 1
cmake --preset windows >/dev/null && cmake --build --preset windows || exit 1

ctest --preset native || status=1
ctest --preset native-tsan || status=1

wine_env_start own
trap 'bash scripts/faulty-drive.sh stop >/dev/null 2>&1; wine_env_stop' EXIT
bash scripts/faulty-drive.sh start || true
ctest --preset windows || status=1
exit $status
