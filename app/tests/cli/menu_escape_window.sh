#!/usr/bin/env bash
# Real pointer and keys under a virtual display: Escape pressed while the Menu is open
# closes only the Menu (the document stays open); dragging the sidebar's right edge
# widens it, and the settings keep the new width.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 200
need xdotool
export NORVANE_CACHE_DIR="$T/cache" NORVANE_DATA_DIR="$T/data"
tiny_pdf "$T/f.pdf" 3

cat > "$T/script.txt" <<SCRIPT
sidebar on
wait-rendered
print-state
wait-file $T/menu-clicked
wait-popup open
wait-file $T/escaped
wait-popup closed
wait-file $T/driven
print-state
quit
SCRIPT

# drive.sh PROG FILE DIR: starts the window on FILE; each step waits until the script
# waits for it: it opens the Menu; once the Menu is open it presses Escape; once no menu
# is open it drags the sidebar's edge (at 217 of its 220 points) to 290. Escape is held
# for 0.15 s as a hand would: the GUI toolkit reads a key that is down when a frame
# starts, and a press and release in one frame never reach it. The drag also shows the
# Menu closed: while it is open, a press outside only closes it.
cat > "$T/drive.sh" <<'DRIVE'
prog="$1" file="$2" dir="$3"
NORVANE_AUTOMATION="$dir/script.txt" "$prog" "$file" >"$dir/out" 2>"$dir/stderr" & pid=$!
# until_said LINE: waits until the script has written LINE.
until_said() {
  for _ in $(seq 900); do
    grep -qxF "$1" "$dir/out" && return 0
    kill -0 "$pid" 2>/dev/null || { echo "the program ended early"; exit 1; }
    sleep 0.1
  done
  echo "the script did not get to: $1"; kill -KILL "$pid"; exit 1
}
until_said "automation: wait-file $dir/menu-clicked"
win="$(xdotool search --onlyvisible --name Norvane 2>/dev/null | head -n 1)"
[ -n "$win" ] || { echo "no window"; kill -KILL "$pid"; exit 1; }
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool mousemove --window "$win" 30 26 click 1
touch "$dir/menu-clicked"
until_said "automation: wait-file $dir/escaped"
xdotool keydown --window "$win" Escape; sleep 0.15; xdotool keyup --window "$win" Escape
touch "$dir/escaped"
until_said "automation: wait-file $dir/driven"
xdotool mousemove --window "$win" 217 400; sleep 0.3
xdotool mousedown 1; sleep 0.3
for x in 230 245 260 275 290; do xdotool mousemove --window "$win" "$x" 400; sleep 0.1; done
sleep 0.3
xdotool mouseup 1
sleep 0.5
touch "$dir/driven"
for _ in $(seq 400); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "still open"; kill -KILL "$pid"; fi
wait "$pid" || echo "exit status $?"
DRIVE
said="$(in_display 1280x900 bash "$T/drive.sh" "$prog" "$T/f.pdf" "$T")" || fail "xvfb-run: exit $?: $said"
[ -z "$said" ] || fail "$said
$(cat "$T/out" "$T/stderr")"
[ "$(grep -c '^tab 0\* f.pdf ' "$T/out")" = 2 ] || fail "the document did not stay open: $(cat "$T/out")"
width="$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["sidebar_width"])' "$T/data/settings.json")"
[ "$width" = 290.0 ] || fail "the sidebar's width in the settings after the drag: $width"
echo ok
