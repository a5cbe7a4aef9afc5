#!/usr/bin/env bash
# Start-up with folders where files are expected: a folder given as the automation
# script is no script (the window starts, automation off), and a folder named
# installed.json in the cache's Updates folder does not stop the start.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 190
need xdotool

# A folder as the automation script: the window opens and runs without automation
# until it is asked to close.
mkdir -p "$T/run1" "$T/script-folder"
(
  export NORVANE_AUTOMATION="$T/script-folder" NORVANE_CACHE_DIR="$T/run1/cache" NORVANE_DATA_DIR="$T/run1/data"
  in_display 1280x900 bash -c '
    "$1" >"$2/stdout" 2>"$2/stderr" & pid=$!
    win=""
    for _ in $(seq 300); do
      win="$(xdotool search --onlyvisible --name Norvane 2>/dev/null | head -n 1)"; [ -n "$win" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    [ -n "$win" ] && sleep 1 && kill -TERM "$pid"
    wait "$pid"; echo "exit $?" >"$2/status"' _ "$prog" "$T/run1"
) || true
[ "$(cat "$T/run1/status" 2>/dev/null)" = "exit 0" ] \
  || fail "with a folder as script: $(cat "$T/run1/status" "$T/run1/stderr" 2>/dev/null)"
! grep -q '^automation:' "$T/run1/stdout" || fail "automation ran: $(cat "$T/run1/stdout")"

# A folder at Updates/installed.json: the home screen comes up and the script runs.
mkdir -p "$T/run2/cache/Updates/installed.json/inside"
cat >"$T/script.txt" <<SCRIPT
wait 0
snapshot $T/home.png
quit
SCRIPT
out="$(run_automation "$T/script.txt" "$T/run2")" || fail "exit status $? with output: $out $(cat "$T/run2/stderr")"
grep -q "automation: saved $T/home.png" <<<"$out" || fail "no home screen: $out"
grep -qx "automation: quit" <<<"$out" || fail "the script did not reach quit: $out"
