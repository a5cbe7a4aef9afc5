#!/usr/bin/env bash
# A window left untouched: the CPU time of the whole program (all its threads, from
# /proc/PID/stat) over 10 seconds after the first page is drawn, for a 100-page and a
# 10,000-page document in the same run, and for the home screen with nothing open as the
# floor. Target: under 5 % of one core whatever the page count.
# Usage: bench/idle_window.sh BUILD_DIR [SECONDS]
set -euo pipefail
build="${1:?usage: idle_window.sh BUILD_DIR [SECONDS]}"
span="${2:-10}"
prog="$build/norvane"
[ -x "$prog" ] || { echo "build norvane first" >&2; exit 1; }
. "$(dirname "$0")/lib/xvfb.sh"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_mb() { awk '/^VmRSS:/ {print int($2 / 1024)}' "/proc/$1/status"; }

# Starts the program (on the file, if one is given), waits until it has drawn its first
# page (or its first frames, with nothing open), and measures.
idle() {
  local label="$1"; shift
  rm -rf "$T/data"
  NORVANE_TIMING=1 "$prog" "$@" >"$T/log" 2>&1 &
  local pid=$! ready=""
  if [ $# -gt 0 ]; then
    for _ in $(seq 1200); do grep -q '^first page drawn' "$T/log" && { ready=1; break; }; sleep 0.1; done
  else
    sleep 3; ready=1  # the home screen: its start is over well before
  fi
  if [ -z "$ready" ]; then echo "$label: the window never got ready" >&2; kill "$pid"; wait "$pid" || true; return; fi
  local t0 t1 start end
  t0=$(ticks "$pid"); start=$(date +%s%N)
  sleep "$span"
  t1=$(ticks "$pid"); end=$(date +%s%N)
  printf '%-22s %5.1f %% of a core over %s s after the first page (memory at the end %s MB)\n' "$label:" \
    "$(awk -v d=$((t1 - t0)) -v w=$((end - start)) -v hz="$(getconf CLK_TCK)" 'BEGIN {print 100 * d / hz / (w / 1e9)}')" \
    "$span" "$(rss_mb "$pid")"
  kill "$pid"; wait "$pid" 2>/dev/null || true
}

"$prog" --make-sample "$T/p100.pdf" 100 >/dev/null
"$prog" --make-sample "$T/p10000.pdf" 10000 >/dev/null
idle "home screen" 
idle "100 pages" "$T/p100.pdf"
idle "10,000 pages" "$T/p10000.pdf"
