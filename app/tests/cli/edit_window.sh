#!/usr/bin/env bash
# The inline text editor in the window: a Text-tool click on a line opens it on that
# line, typing replaces the text and Return writes it as one step; Esc drops new text;
# a click on another spot writes what was typed and opens a fresh editor there.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 300
need pdftotext poppler-utils

# One page with "Total due 1234" in Helvetica.
text_pdf "$T/bill.pdf" Helvetica "Total due 1234"

cat > "$T/script.txt" <<SCRIPT
wait-rendered
edit-tool text
click 80 603
type Total due 99
key Enter
print-state
click 300 560
type Dropped words
key Escape
print-state
click 300 520
type First words
click 300 480
type Second words
key Escape
print-state
save $T/edited.pdf
quit
SCRIPT

run_automation "$T/script.txt" "$T/run" "$T/bill.pdf" >"$T/out" ||
  { cat "$T/out" "$T/run/stderr" >&2; fail "the program did not end cleanly"; }
out="$(cat "$T/out")"
show() { echo "$out" >&2; fail "$@"; }
grep -qx 'automation: save ok' <<<"$out" || show "save"
states="$(grep -E '^tab 0\* ' "$T/out")"
rev() { sed -n "$1p" <<<"$states" | sed -E 's/.* rev=([0-9]+)$/\1/'; }
[[ "$(sed -n 1p <<<"$states")" == *'undo=Some("Edit Text")'*'rev=2' ]] || show "Return writes the changed line as one step"
[ "$(rev 2)" = 2 ] || show "Esc dropped the new text"
[[ "$(sed -n 3p <<<"$states")" == *'undo=Some("Add Text")'*'rev=3' ]] || show "the click elsewhere wrote the first words"

text="$(pdftotext "$T/edited.pdf" -)"
grep -q 'Total due 99' <<<"$text" || fail "the changed line: $text"
! grep -q '1234' <<<"$text" || fail "the old line is still there: $text"
grep -q 'First words' <<<"$text" || fail "the first words: $text"
! grep -q 'Dropped words\|Second words' <<<"$text" || fail "dropped text was written: $text"
