#!/usr/bin/env bash
# The product is one 32-bit Windows GUI executable that imports only system DLLs and carries
# its manifest and version resource. With "stripped" as second argument the exe must also be
# free of debug sections and symbols, as the shipped one is.
set -u
exe="$1"
mode="${2:-}"
fail=0
kind=$(file -b "$exe")
echo "$kind"
case "$kind" in
  "PE32 executable (GUI) Intel 80386"*) ;;
  *) echo "FAIL: not a PE32 GUI executable for Intel 80386"; fail=1 ;;
esac
allowed="kernel32.dll user32.dll gdi32.dll comctl32.dll comdlg32.dll shell32.dll ole32.dll msvcrt.dll"
for dll in $(i686-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ {print tolower($3)}'); do
  echo "imports $dll"
  case " $allowed " in *" $dll "*) ;; *) echo "FAIL: imports $dll"; fail=1 ;; esac
done
# A history of years needs the address space above 2 GB.
if ! i686-w64-mingw32-objdump -p "$exe" | grep -q "large address aware"; then
  echo "FAIL: not linked large-address-aware"; fail=1
fi
resources=$(i686-w64-mingw32-objdump -s -j .rsrc "$exe" | tr -d '\n ')
for needle in "Microsoft.Windows.Common-Controls" "asInvoker" "longPathAware"; do
  if ! strings -e l "$exe" | grep -q "$needle" && ! strings "$exe" | grep -q "$needle"; then
    echo "FAIL: no $needle in the manifest"; fail=1
  fi
done
if ! strings -e l "$exe" | grep -q "ProductVersion"; then echo "FAIL: no version resource"; fail=1; fi
# The version block's values follow their names as UTF-16 strings.
version_strings=$(strings -e l "$exe" | tr '\n' '|')
for pair in "FileVersion|1.14" "ProductVersion|1.14" "ProductName|Scrapkeep" \
            "FileDescription|Scrapkeep clipboard history"; do
  case "$version_strings" in
    *"|$pair"*) ;;
    *) echo "FAIL: the version resource lacks ${pair/|/ = }"; fail=1 ;;
  esac
done
if [ "$mode" = stripped ]; then
  sections=$(i686-w64-mingw32-objdump -h "$exe" | awk '$2 ~ /^\.debug/ {print $2}')
  [ -z "$sections" ] || { echo "FAIL: debug sections $sections"; fail=1; }
  symbols=$(i686-w64-mingw32-nm "$exe" 2>&1 | grep -vc "no symbols")
  [ "$symbols" -eq 0 ] || { echo "FAIL: $symbols symbols left"; fail=1; }
  echo "size $(stat -c %s "$exe") bytes"
fi
[ -n "$resources" ] || { echo "FAIL: no resources"; fail=1; }
if [ $fail -eq 0 ]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; fi
exit $fail
