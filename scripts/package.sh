#!/usr/bin/env bash
# Builds the shipped exe with the release preset (optimised, stripped) and packs it with the
# README.txt and help.html for Windows users into build/release/scrapkeep-VERSION-win32.zip.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here/.."
bash scripts/setup.sh >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release

version=$(sed -n 's/^project(Scrapkeep VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zipfile="build/release/scrapkeep-$version-win32.zip"
stage=build/release/package
rm -rf "$stage"
mkdir -p "$stage"
cp build/release/src/scrapkeep.exe "$stage/"
# Notepad on older Windows shows a text file's lines only with CR LF ends.
sed 's/$/\r/' docs/README.txt >"$stage/README.txt"
cp docs/help.html "$stage/"
rm -f "$zipfile.new"
(cd "$stage" && zip -q -X "../$(basename "$zipfile").new" scrapkeep.exe README.txt help.html)
mv -f "$zipfile.new" "$zipfile"
echo "package: $zipfile ($(stat -c %s build/release/src/scrapkeep.exe) bytes of exe)"
