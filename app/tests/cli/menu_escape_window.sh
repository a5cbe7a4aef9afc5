#!/usr/bin/env bash
# Real pointer and keys under a virtual display, in the smallest window (640×420): Escape
# pressed while the Menu is open closes only the Menu (the document stays open);
# dragging the sidebar's right edge widens it, and the settings keep the new width;
# Escape pressed with the pointer resting on the Menu's "View" row, its submenu open,
# closes the whole Menu; in Edit mode a click on each font of the Text tool's options
# chooses that font and keeps the Text tool.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 200
need xdotool
export NORVANE_CACHE_DIR="$T/cache" NORVANE_DATA_DIR="$T/data"
tiny_pdf "$T/f.pdf" 3

cat > "$T/script.txt" <<SCRIPT
window-size 640 420
sidebar on
wait-rendered
print-state
wait-file $T/menu-clicked
wait-popup open
wait-file $T/escaped
wait-popup closed
wait-file $T/driven
print-state
wait-file $T/menu-again
wait-popup open
wait-file $T/scrolled
wait-rendered
print-layout
wait-file $T/on-view
wait-popup submenu
wait-file $T/escaped-on-view
wait-popup closed
mode edit
edit-tool text
wait-rendered
print-layout
wait-file $T/clicked-Serif
wait-rendered
print-layout
wait-file $T/clicked-Mono
wait-rendered
print-layout
wait-file $T/clicked-Sans
wait-rendered
print-layout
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
xdotool mousemove --window "$win" 217 300; sleep 0.3
xdotool mousedown 1; sleep 0.3
for x in 230 245 260 275 290; do xdotool mousemove --window "$win" "$x" 300; sleep 0.1; done
sleep 0.3
xdotool mouseup 1
sleep 0.5
touch "$dir/driven"
# The Menu again; the pointer onto the middle of its "View" row, as the program reports
# it; Escape once the submenu is open.
# centre NAME: the centre of the last box the program reported under NAME.
centre() {
  sed -n "s/^layout \"$1\" x0=\([0-9.]*\) y0=\([0-9.]*\) x1=\([0-9.]*\) y1=\([0-9.]*\) .*/\1 \2 \3 \4/p" "$dir/out" |
    tail -n 1 | awk '{ printf "%d %d", ($1 + $3) / 2, ($2 + $4) / 2 }'
}
until_said "automation: wait-file $dir/driven"
xdotool mousemove --window "$win" 30 26 click 1
touch "$dir/menu-again"
# The Menu is taller than the window: the wheel over it brings its last rows up.
until_said "automation: wait-file $dir/scrolled"
xdotool mousemove --window "$win" 140 300 click --repeat 8 --delay 60 5
touch "$dir/scrolled"
until_said "automation: wait-file $dir/on-view"
at="$(centre "menu View")"
[ -n "$at" ] || { echo "no View row reported"; kill -KILL "$pid"; exit 1; }
[ "${at#* }" -lt 410 ] || { echo "the View row lies below the window: $at"; kill -KILL "$pid"; exit 1; }
xdotool mousemove --window "$win" $at
touch "$dir/on-view"
until_said "automation: wait-file $dir/escaped-on-view"
xdotool keydown --window "$win" Escape; sleep 0.15; xdotool keyup --window "$win" Escape
touch "$dir/escaped-on-view"
# Each font of Edit's Text tool, clicked where the program drew it.
until_said "automation: wait-file $dir/clicked-Serif"
for font in Serif Mono Sans; do
  at="$(centre "option[-a-z]* $font")"
  [ -n "$at" ] || { echo "no $font reported"; kill -KILL "$pid"; exit 1; }
  xdotool mousemove --window "$win" $at click 1
  touch "$dir/clicked-$font"
  [ "$font" = Sans ] || until_said "automation: wait-file $dir/clicked-$([ "$font" = Serif ] && echo Mono || echo Sans)"
done
for _ in $(seq 400); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "still open"; kill -KILL "$pid"; fi
wait "$pid" || echo "exit status $?"
DRIVE
said="$(in_display 1280x900 bash "$T/drive.sh" "$prog" "$T/f.pdf" "$T")" || fail "display run: exit $?: $said
what the script said last:
$(tail -n 40 "$T/out")"
[ -z "$said" ] || fail "$said
$(cat "$T/out" "$T/stderr")"
[ "$(grep -c '^tab 0\* f.pdf ' "$T/out")" = 2 ] || fail "the document did not stay open: $(cat "$T/out")"
width="$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["sidebar_width"])' "$T/data/settings.json")"
[ "$width" = 290.0 ] || fail "the sidebar's width in the settings after the drag: $width"
! grep -q "failed" "$T/out" || fail "$(grep "failed" "$T/out")"
# The layouts after each font's click: that font chosen, the Text tool kept.
python3 - "$T/out" <<'PY' || fail "$(cat "$T/out")"
import sys
layouts, current = [], None
for line in open(sys.argv[1]).read().splitlines():
    if line == "automation: print-layout":
        current = []
        layouts.append(current)
    elif line.startswith('layout "') and current is not None:
        current.append(line.split('"')[1])
chosen = [([n for n in l if n.startswith("option-selected ")], [n for n in l if n.startswith("tile-selected ")])
          for l in layouts[-3:]]
want = [(["option-selected " + f], ["tile-selected Text"]) for f in ("Serif", "Mono", "Sans")]
assert chosen == want, f"after the clicks: {chosen}"
PY
echo ok
