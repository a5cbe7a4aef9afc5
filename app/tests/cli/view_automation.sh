#!/usr/bin/env bash
# The page view driven through automation on the sample report: search, selection and
# copy, zoom limits, layouts, and snapshots at 100 % and 400 %.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 150

cat > "$T/script.txt" <<SCRIPT
open-sample
print-state
search garden
print-state
select-text 1 0 6
copy
zoom 100%
wait-rendered
snapshot $T/zoom100.png
zoom 400%
page 1
wait-rendered
snapshot $T/zoom400.png
zoom 900%
print-state
layout two
print-state
quit
SCRIPT

NORVANE_TIMING=1 run_automation "$T/script.txt" "$T/run" >"$T/out" ||
  { cat "$T/out" "$T/run/stderr" >&2; fail "the program did not end cleanly"; }
out="$(cat "$T/out")"
if [ -n "${NORVANE_KEEP_SNAPSHOTS:-}" ]; then cp "$T"/zoom*.png "$NORVANE_KEEP_SNAPSHOTS"/; fi

# The start-up timing line, once.
[ "$(grep -cE '^first page drawn [0-9]+ ms after launch$' "$T/out")" = 1 ] || fail "timing line: $(grep -i 'first page' "$T/out")"

state_lines="$(grep -E '^tab 0\* ' "$T/out" || true)"
[ "$(printf '%s\n' "$state_lines" | grep -c .)" -eq 4 ] || { echo "$out" >&2; fail "four state lines expected"; }
first="$(printf '%s\n' "$state_lines" | sed -n 1p)"
second="$(printf '%s\n' "$state_lines" | sed -n 2p)"
third="$(printf '%s\n' "$state_lines" | sed -n 3p)"
fourth="$(printf '%s\n' "$state_lines" | sed -n 4p)"
[[ "$first" == *"Garden report.pdf mode=View page=1/"* ]] || fail "opened state: $first"
[[ "$first" == *" matches=0 "* ]] || fail "no matches before searching: $first"
matches="$(sed -E 's/.* matches=([0-9]+) .*/\1/' <<<"$second")"
[ "$matches" -gt 0 ] || fail "search garden found nothing: $second"
grep -qE "^copied: ANNUAL" "$T/out" || { echo "$out" >&2; fail "copy of the first six characters"; }
[[ "$third" == *" zoom=800% layout=Continuous "* ]] || fail "zoom 900% is held at 800%: $third"
[[ "$fourth" == *" layout=TwoPages "* ]] || fail "two-page layout: $fourth"
for s in zoom100 zoom400; do [ -s "$T/$s.png" ] || fail "no snapshot $s"; done
echo ok
