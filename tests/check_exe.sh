#!/usr/bin/env bash
# The product is one 32-bit Windows GUI executable that imports only system DLLs and carries
# its manifest and version resource.
set -u
exe="$1"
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
resources=$(i686-w64-mingw32-objdump -s -j .rsrc "$exe" | tr -d '\n ')
for needle in "Microsoft.Windows.Common-Controls" "asInvoker"; do
  if ! strings -e l "$exe" | grep -q "$needle" && ! strings "$exe" | grep -q "$needle"; then
    echo "FAIL: no $needle in the manifest"; fail=1
  fi
done
if ! strings -e l "$exe" | grep -q "ProductVersion"; then echo "FAIL: no version resource"; fail=1; fi
[ -n "$resources" ] || { echo "FAIL: no resources"; fail=1; }
if [ $fail -eq 0 ]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; fi
exit $fail
