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

# A script's first line runs about a second after the first frame: from the window's
# showing (before its first frame) to the end of a script of "quit" alone is never
# shorter than that. The showing is seen by looking every 20 ms, which a busy machine
# may make late: 700 ms is the bound (without the lead the run ends within a few frames).
mkdir -p "$T/run3"
printf 'quit\n' >"$T/quit.txt"
(
  export NORVANE_AUTOMATION="$T/quit.txt" NORVANE_CACHE_DIR="$T/run3/cache" NORVANE_DATA_DIR="$T/run3/data"
  in_display 1280x900 bash -c '
    "$1" >"$2/stdout" 2>"$2/stderr" & pid=$!
    shown=""
    for _ in $(seq 600); do
      if xdotool search --onlyvisible --name Norvane >/dev/null 2>&1; then shown=$(date +%s%N); break; fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.02
    done
    wait "$pid"; echo "exit $?" >"$2/status"
    [ -n "$shown" ] && echo $((($(date +%s%N) - shown) / 1000000)) >"$2/ran"' _ "$prog" "$T/run3"
) || true
[ "$(cat "$T/run3/status" 2>/dev/null)" = "exit 0" ] || fail "a script of quit: $(cat "$T/run3/status" "$T/run3/stderr" 2>/dev/null)"
ran="$(cat "$T/run3/ran" 2>/dev/null)" || fail "the window of a script of quit never showed"
[ "$ran" -ge 700 ] || fail "the first line ran ${ran} ms after the window showed, before a second was out"

# On a screen smaller than the window's start size (800×600 against 1280×800), the
# window fits the screen whole, its bars in sight.
mkdir -p "$T/run4"
(
  export NORVANE_CACHE_DIR="$T/run4/cache" NORVANE_DATA_DIR="$T/run4/data"
  in_display 800x600 bash -c '
    . "$3/waiting.sh"
    "$1" >"$2/stdout" 2>"$2/stderr" & pid=$!
    win="$(norvane_window)"
    xdotool getwindowgeometry --shell "$win" >"$2/geometry"
    kill -TERM "$pid"; wait "$pid"' _ "$prog" "$T/run4" "$(dirname "$0")/lib"
) || true
. "$T/run4/geometry" 2>/dev/null || fail "the window's geometry wasn't read: $(cat "$T/run4/stderr" 2>/dev/null)"
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 800 ] && [ $((Y + HEIGHT)) -le 600 ] ||
  fail "the window reaches past an 800x600 screen: $(cat "$T/run4/geometry")"
[ "$WIDTH" = 800 ] && [ "$HEIGHT" = 600 ] || fail "the window doesn't take the small screen: $(cat "$T/run4/geometry")"
