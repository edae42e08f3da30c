#!/bin/sh
# Measures the window program under Xvfb: time from process start to the window's first paint,
# and resident memory of the idle window. Not a test; run it by hand from the build folder:
#   ../tests/app/measure_startup.sh [runs]     (from build/, or any build folder)
# It uses tests/app/tovanel-window-probe (the real window, the program's own start-up) and, as a
# cross-check, the real app/tovanel seen from outside with xwininfo.
set -eu
runs="${1:-10}"
build="$(pwd)"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
mkdir -p "$data/db"
"$build/app/tovanel-initdb" "$data/db/qrn_data.db"

xvfb-run -a -s "-screen 0 640x480x24" sh -c '
  build="$1"; data="$2"; runs="$3"
  # One start to fill the font cache, as on any desktop after the first start.
  "$build/tests/app/tovanel-window-probe" --data "$data" --measure >/dev/null 2>&1
  i=0
  while [ "$i" -lt "$runs" ]; do
    "$build/tests/app/tovanel-window-probe" --data "$data" --measure --since "$(date +%s%N)" 2>/dev/null
    i=$((i + 1))
  done
  # The real program, from outside: launch until xwininfo sees the mapped window.
  program="$data/tovanel"
  cp "$build/app/tovanel" "$program"
  i=0
  while [ "$i" -lt 3 ]; do
    start=$(date +%s%N)
    XDG_RUNTIME_DIR="$data" "$program" 2>/dev/null &
    pid=$!
    until xwininfo -name Tovanel 2>/dev/null | grep -q IsViewable; do :; done
    end=$(date +%s%N)
    sleep 1
    rss=$(sed -n "s/^VmRSS:[[:space:]]*//p" /proc/$pid/status)
    echo "tovanel: visible_ms=$(( (end - start) / 1000000 )) rss=$rss"
    kill "$pid"; wait "$pid" 2>/dev/null || true
    i=$((i + 1))
  done
' sh "$build" "$data" "$runs"
