#!/usr/bin/env bash
# A program that crashes under the tests' Wine ends at once with a failure code and the
# debugger's trace on its output, so that a crash in a test fails that test at once. (Wine's
# debugger otherwise opens its crash dialog, which nobody answers on a virtual display, and holds
# the crashed process until CTest's limit.) The limit here is far beyond what an end takes on a
# busy machine: only a held process reaches it.
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exe="$1"
limit=120
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
bash "$here/../scripts/wine-run.sh" "$exe" >"$out" 2>&1 &
runner=$!
waited=0
while kill -0 "$runner" 2>/dev/null && [ "$waited" -lt $((limit * 10)) ]; do
  sleep 0.1
  waited=$((waited + 1))
done
if kill -0 "$runner" 2>/dev/null; then
  echo "FAIL: the crashed program was still held after $limit s"
  cat "$out"
  # Ends what this check started: the crashed program and the debugger it was handed to.
  prefix="$(cd "${WINEPREFIX:-$here/../build/wineprefix}" && pwd)"
  for proc in /proc/[0-9]*; do
    [ "${proc#/proc/}" = "$$" ] && continue
    cmd="$({ tr '\0' ' ' <"$proc/cmdline"; } 2>/dev/null)" || continue
    case "$cmd" in
      *"$(basename "$exe")"* | *winedbg*)
        theirs="$({ tr '\0' '\n' <"$proc/environ"; } 2>/dev/null | sed -n 's/^WINEPREFIX=//p')"
        [ -n "$theirs" ] && [ "$(cd "$theirs" 2>/dev/null && pwd)" = "$prefix" ] &&
          kill -9 "${proc#/proc/}" 2>/dev/null ;;
    esac
  done
  kill -9 "$runner" 2>/dev/null
  exit 1
fi
wait "$runner"
code=$?
cat "$out"
echo "exit code $code"
fail=0
[ "$code" -ne 0 ] || { echo "FAIL: the crash ended with exit code 0"; fail=1; }
grep -q "Unhandled page fault" "$out" || { echo "FAIL: no word of the page fault"; fail=1; }
grep -q "^Backtrace:" "$out" || { echo "FAIL: no backtrace"; fail=1; }
exit $fail
