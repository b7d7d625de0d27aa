#!/usr/bin/env bash
# A small full-disk drive for the save's fault tests: a 64 KiB tmpfs linked as drive Q: of the
# Wine prefix. Needs root (or sudo); without it the tests that need the drive are skipped.
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
prefix="${WINEPREFIX:-$here/../build/wineprefix}"
mnt="$here/../build/fulldisk"
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo -n"
case "${1:-}" in
  start)
    mkdir -p "$mnt"
    mountpoint -q "$mnt" || $SUDO mount -t tmpfs -o size=64k,mode=1777 tmpfs "$mnt" || exit 1
    mkdir -p "$prefix/dosdevices"
    ln -sfn "$(cd "$mnt" && pwd)" "$prefix/dosdevices/q:"
    ;;
  stop)
    rm -f "$prefix/dosdevices/q:"
    mountpoint -q "$mnt" && $SUDO umount "$mnt"
    ;;
esac
