#!/usr/bin/env bash
# The page grid driven by pointer input in the live window: dragging a page to the end,
# a drag ended by Esc that changes nothing, clicks with Ctrl and Shift, and the
# selection an undo and a redo of an insert leave.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 377

cat > "$T/script.txt" <<SCRIPT
open-sample long 5
mode pages
grid-drag 1 6
print-pages
print-state
grid-drag 1 3 hold
key Escape
grid-release
print-pages
print-state
grid-click 2
grid-click 4 ctrl
print-pages
grid-click 5 shift
print-pages
grid-click 9
quit
SCRIPT

run_automation "$T/script.txt" "$T/run" >"$T/out" ||
  { cat "$T/out" "$T/run/stderr" >&2; fail "the program did not end cleanly"; }
# The listing after each step, as "selected: …" and the pages' first words in order.
listing() { awk -v n="$1" '/^automation: pages: /{k++} k==n' "$T/out" | grep -o 'selected: [0-9,]*\|“Chapter 1, page [0-9]' | tr '\n' ' '; }
order='“Chapter 1, page 2 “Chapter 1, page 3 “Chapter 1, page 4 “Chapter 1, page 5 “Chapter 1, page 1 '
[ "$(listing 1)" = "selected: 5 $order" ] || fail "after the drag to the end: $(listing 1)"
[ "$(listing 2)" = "selected: 1 $order" ] || fail "after the drag ended by Esc: $(listing 2)"
states=$(grep '^tab 0' "$T/out")
[ "$(wc -l <<<"$states")" = 2 ] && [ "$(sed -n 1p <<<"$states" | sed 's/page=[0-9]*/page=/')" = \
  "$(sed -n 2p <<<"$states" | sed 's/page=[0-9]*/page=/')" ] || fail "the drag ended by Esc changed the document: $states"
grep -q 'undo=Some("Move Page") .*rev=2' <<<"$states" || fail "one move, one undo step: $states"
[ "$(listing 3 | cut -d' ' -f1-2)" = "selected: 2,4" ] || fail "Ctrl-click: $(listing 3)"
[ "$(listing 4 | cut -d' ' -f1-2)" = "selected: 4,5" ] || fail "Shift-click: $(listing 4)"
grep -qxF "automation: grid-click failed: grid-click <page> [ctrl] [shift]" "$T/out" || fail "a page that isn't there"

# Page 3 chosen, then pages inserted after it (from a file, a blank page): Ctrl+Z gives
# back page 3 chosen and current, Ctrl+Y the inserted pages again.
tiny_pdf "$T/three.pdf" 3
for case in "insert-file $T/three.pdf 4|4,5,6|15" "insert-blank 3|4|13"; do
  IFS='|' read -r step made count <<<"$case"
  printf 'open-sample long 12\nmode pages\ngrid-click 3\n%s\nprint-pages\nprint-state\nkey ctrl Z\nprint-pages\nprint-state\nkey ctrl Y\nprint-pages\nprint-state\nquit\n' \
    "$step" >"$T/undo.txt"
  run_automation "$T/undo.txt" "$T/undo" >"$T/undo.out" ||
    { cat "$T/undo.out" "$T/undo/stderr" >&2; fail "$step: the program did not end cleanly"; }
  got=$(grep -o '^automation: pages: [0-9]*; selected: [0-9,]*\|^tab 0.* page=[0-9]*/[0-9]*' "$T/undo.out" |
    sed 's/^automation: pages: //; s/^tab 0.* page=/page=/' | tr '\n' ' ')
  want="$count; selected: $made page=4/$count 12; selected: 3 page=3/12 $count; selected: $made page=4/$count "
  [ "$got" = "$want" ] || fail "$step, undone and redone: $got"
done

# A file dropped from outside onto the grid, the way a file manager drops it: its pages
# go to the gap under the pointer (left on page 3's card), before page 3. Then a real
# click on the tool row's Left button turns the selected page.
need cc
need xdotool
cc -O1 -o "$T/xdnd_drop" "$(dirname "$0")/lib/xdnd_drop.c" -lX11 || fail "the drop helper did not build"
tiny_pdf "$T/two.pdf" 2
cat > "$T/drop.txt" <<SCRIPT
open-sample long 5
mode pages
grid-click 3
print-pages
wait-state page=[0-9]+/7 zoom
print-pages
select-pages 2
wait-state undo=Some\\("Rotate Left"\\)
print-pages
quit
SCRIPT
mkdir -p "$T/drop"
# The driver acts once the script waits for what it does: the drop, then the click.
NORVANE_AUTOMATION="$T/drop.txt" NORVANE_CACHE_DIR="$T/drop/cache" NORVANE_DATA_DIR="$T/drop/data" \
  in_display 1920x1080 bash -c '
    "$1" >"$2" 2>"$3" &
    pid=$!
    for _ in $(seq 600); do grep -q "^automation: wait-state page=" "$2" && break; sleep 0.1; done
    "$4" "$5" 300 300 || echo "drop helper: $?" >>"$3"
    for _ in $(seq 600); do grep -q "^automation: wait-state undo=" "$2" && break; sleep 0.1; done
    win="$(xdotool search --onlyvisible --name Norvane | head -n 1)"
    xdotool mousemove --window "$win" 36 78 click 1
    wait "$pid"' _ "$prog" "$T/drop/out" "$T/drop/stderr" "$T/xdnd_drop" "$T/two.pdf" ||
  { cat "$T/drop/out" "$T/drop/stderr" >&2; fail "the program did not end cleanly with a drop"; }
after=$(awk '/^automation: pages: /{k++} k==2' "$T/drop/out")
grep -q '^automation: pages: 7;' <<<"$after" || { cat "$T/drop/out" "$T/drop/stderr" >&2; fail "the dropped file's pages were not added"; }
grep -q '^  3: 200×200 ' <<<"$after" && grep -q '^  4: 200×200 ' <<<"$after" &&
  grep -q '^  5: 612×792 .*page 3 ' <<<"$after" || fail "the pages were not put before page 3: $after"
turned=$(awk '/^automation: pages: /{k++} k==3' "$T/drop/out")
grep -q '^  2: 792×612 rotate 270 ' <<<"$turned" || fail "the Left button did not turn page 2: $turned"
