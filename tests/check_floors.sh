#!/usr/bin/env bash
# The rooms that hold the program's state (history, settings, capture) include nothing of the
# rooms that show it or command it (view, mainwindow, commands, pick). Usage: check_floors.sh SRC_DIR
set -u
src="$1"
found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(view|mainwindow|commands|pick)/' \
  "$src/history" "$src/settings" "$src/capture")
if [ -n "$found" ]; then
  echo "a room of state includes a room above it:"
  echo "$found"
  exit 1
fi
echo "the rooms of state include no room above them"
