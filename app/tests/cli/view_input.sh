#!/usr/bin/env bash
# The automation's input commands on the sample report: a mode change, a drag that
# selects text to copy, a click on a page that is not on screen, and a zoom key.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 160

cat > "$T/script.txt" <<SCRIPT
open-sample
mode ANNOTATE
print-state
mode nonsense
print-state
mode view
drag 74 700 600 20 1
copy
click 100 100 5
key Equals ctrl
print-state
quit
SCRIPT

run_automation "$T/script.txt" "$T/run" >"$T/out" ||
  { cat "$T/out" "$T/run/stderr" >&2; fail "the program did not end cleanly"; }
out="$(cat "$T/out")"
states="$(grep -E '^tab 0\* ' <<<"$out" || true)"
[ "$(sed -n 1p <<<"$states" | grep -c ' mode=Annotate ')" = 1 ] || fail "mode annotate: $states"
[ "$(sed -n 2p <<<"$states" | grep -c ' mode=Annotate ')" = 1 ] || fail "an unknown mode changed it: $states"
[ "$(sed -n 3p <<<"$states" | grep -c ' mode=View ')" = 1 ] || fail "mode view: $states"
grep -q '^copied: .*Riverside Community Garden' <<<"$out" || fail "the drag selected nothing: $(grep '^copied' <<<"$out")"
grep -qx "automation: page 5 isn't on screen" <<<"$out" || fail "no line for the click off screen"
zoom1="$(sed -n 1p <<<"$states" | sed 's/.* zoom=\([0-9]*\)%.*/\1/')"
zoom3="$(sed -n 3p <<<"$states" | sed 's/.* zoom=\([0-9]*\)%.*/\1/')"
[ "$zoom3" -gt "$zoom1" ] || fail "Ctrl+= did not zoom in: $zoom1 → $zoom3"
echo ok
