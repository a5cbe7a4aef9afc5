#!/usr/bin/env bash
# Real pointer and keys under a virtual display: Escape pressed while the Menu is open
# closes only the Menu (the document stays open).
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 200
need xdotool
export NORVANE_CACHE_DIR="$T/cache" NORVANE_DATA_DIR="$T/data"
tiny_pdf "$T/f.pdf" 3

cat > "$T/script.txt" <<SCRIPT
wait-rendered
print-state
wait 20
print-state
quit
SCRIPT

# drive.sh PROG FILE DIR: starts the window on FILE; during the script's long wait it
# opens the Menu and presses Escape.
cat > "$T/drive.sh" <<'DRIVE'
prog="$1" file="$2" dir="$3"
NORVANE_AUTOMATION="$dir/script.txt" "$prog" "$file" >"$dir/out" 2>"$dir/stderr" & pid=$!
for _ in $(seq 300); do
  grep -qx 'automation: wait 20' "$dir/out" && break
  kill -0 "$pid" 2>/dev/null || { echo "the program ended early"; exit 1; }
  sleep 0.1
done
win="$(xdotool search --onlyvisible --name Norvane 2>/dev/null | head -n 1)"
[ -n "$win" ] || { echo "no window"; kill -KILL "$pid"; exit 1; }
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool mousemove --window "$win" 30 26 click 1
sleep 1
xdotool key --window "$win" Escape
sleep 1
for _ in $(seq 400); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "still open"; kill -KILL "$pid"; fi
wait "$pid" || echo "exit status $?"
DRIVE
said="$(in_display 1280x900 bash "$T/drive.sh" "$prog" "$T/f.pdf" "$T")" || fail "xvfb-run: exit $?: $said"
[ -z "$said" ] || fail "$said
$(cat "$T/out" "$T/stderr")"
[ "$(grep -c '^tab 0\* f.pdf ' "$T/out")" = 2 ] || fail "the document did not stay open: $(cat "$T/out")"
