#!/usr/bin/env bash
# Keyboard commands in the window under a virtual display, on a file named on the
# command line: Ctrl+0 then Ctrl+Minus and Ctrl+Plus step the zoom from 100 %; Ctrl+A
# then Ctrl+C put the current page's text on the X clipboard, read by another client
# while the window still owns it; the window's close request (SIGTERM) then keeps the
# last zoom in the file's reading spot.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 130
need xclip
need pdftotext poppler-utils
export NORVANE_CACHE_DIR="$T/cache" NORVANE_DATA_DIR="$T/data"

# Five pages whose headings read "Chapter 1, page N".
"$prog" --make-sample "$T/f.pdf" 5 >/dev/null || fail "--make-sample: exit $?"

# Each key goes alone and the view settles before the next; at the script's end the
# window stays open until the driver below has read the clipboard and asked it to close.
cat > "$T/script.txt" <<SCRIPT
wait-rendered
key ctrl 0
wait-rendered
print-state
key ctrl Minus
wait-rendered
print-state
key ctrl 0
wait-rendered
key ctrl Plus
wait-rendered
print-state
key ctrl A
key ctrl C
print-state
wait 0
SCRIPT

# drive.sh PROG FILE DIR: starts the window on FILE, waits for the script's last line,
# reads the clipboard into DIR/clipboard, then asks the window to close.
cat > "$T/drive.sh" <<'DRIVE'
prog="$1" file="$2" dir="$3"
NORVANE_AUTOMATION="$dir/script.txt" "$prog" "$file" >"$dir/out" 2>"$dir/stderr" & pid=$!
for _ in $(seq 900); do
  grep -qx 'automation: wait 0' "$dir/out" && break
  kill -0 "$pid" 2>/dev/null || { echo "the program ended early"; exit 1; }
  sleep 0.1
done
grep -qx 'automation: wait 0' "$dir/out" || { echo "the script did not get to its end"; kill -KILL "$pid"; exit 1; }
timeout 10 xclip -o -selection clipboard >"$dir/clipboard" 2>"$dir/xclip.err" || echo "xclip: $(cat "$dir/xclip.err")"
kill -TERM "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "still open 10 s after the close request"; kill -KILL "$pid"; fi
wait "$pid" || echo "exit status $?"
DRIVE
said="$(in_display 1280x800 bash "$T/drive.sh" "$prog" "$T/f.pdf" "$T")" \
  || fail "display run: exit $?: $said"
[ -z "$said" ] || fail "$said
$(cat "$T/out" "$T/stderr")"

# The zoom after each step, and the page the selection was made on.
states="$(grep -E '^tab ' "$T/out" | sed -E 's/.* page=([0-9]+)\/5 zoom=([0-9]+)%.*/\1 \2/' | tr '\n' ' ')"
[ "$states" = "1 100 1 75 1 125 1 125 " ] \
  || fail "page and zoom after Ctrl+0, Ctrl+Minus, Ctrl+0 Ctrl+Plus, Ctrl+A Ctrl+C: $states
$(cat "$T/out")"

# The clipboard holds page 1's words, in order, and nothing of page 2.
words() { tr -s '[:space:]' '\n' | sed '/^$/d'; }
page1="$(pdftotext -f 1 -l 1 "$T/f.pdf" - | words)"
clip="$(words <"$T/clipboard")"
grep -qx "Chapter 1, page 1" "$T/clipboard" || fail "the clipboard lacks page 1's heading: $(head -c 300 "$T/clipboard")"
grep -q "page 2" "$T/clipboard" && fail "the clipboard holds page 2's text: $(cat "$T/clipboard")"
[ "$clip" = "$page1" ] || fail "the clipboard's words differ from page 1's:
$(diff <(echo "$page1") <(echo "$clip") | head -n 20)"

# The close request wrote the file's reading spot with the zoom it was left at.
python3 - "$T/data/settings.json" "$T/f.pdf" <<'PY' || fail "settings.json: $(cat "$T/data/settings.json")"
import json, sys
s = json.load(open(sys.argv[1]))
spot = next(r for r in s["reading"] if r["path"] == sys.argv[2])
assert spot["zoom"] == {"Scale": 1.25}, spot
assert spot["page"] == 0 and spot["layout"] == "Continuous", spot
PY
echo ok
