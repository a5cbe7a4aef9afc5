#!/usr/bin/env bash
# The page grid driven by pointer input in the live window: dragging a page to the end,
# a drag ended by Esc that changes nothing, and clicks with Ctrl and Shift.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 377

cat > "$T/script.txt" <<SCRIPT
open-sample long 5
mode pages
wait 0.5
grid-drag 1 6
wait 0.8
print-pages
print-state
grid-drag 1 3 hold
wait 0.8
key Escape
grid-release
wait 0.3
print-pages
print-state
grid-click 2
wait 0.3
grid-click 4 ctrl
wait 0.3
print-pages
grid-click 5 shift
wait 0.3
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
