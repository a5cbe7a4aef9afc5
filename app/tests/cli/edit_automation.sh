#!/usr/bin/env bash
# Edit mode driven through automation: text added and a line in a font that can't be
# reused replaced (each one undo step), a point without text, text the standard fonts
# can't write refused without a step, unchanged text making no step, and the saved file
# read by another reader.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 290
need pdftotext poppler-utils

# One page with "Total due 1234" in Verdana.
text_pdf "$T/bill.pdf" Verdana "Total due 1234"

cat > "$T/script.txt" <<SCRIPT
wait-rendered
tool whiteout
edit-tool TEXT
print-state
add-text 72 700 Hello world
print-state
edit-line 80 603 Total due 5678 1
print-state
edit-line 5 5 x
add-text 72 650 日本
print-state
edit-line 80 603 Total due 5678 1
print-state
print-images
edit-tool Pen
save $T/edited.pdf
quit
SCRIPT

run_automation "$T/script.txt" "$T/run" "$T/bill.pdf" >"$T/out" ||
  { cat "$T/out" "$T/run/stderr" >&2; fail "the program did not end cleanly"; }
out="$(cat "$T/out")"
show() { echo "$out" >&2; fail "$@"; }

! grep -qx 'automation: tool Whiteout' <<<"$out" || show "tool outside Edit mode is not Edit's"
grep -qx 'automation: tool Text' <<<"$out" || show "edit-tool TEXT"
grep -qx 'automation: “” → “Hello world”' <<<"$out" || show "add-text reply"
grep -qx 'automation: “Total due 1234” → “Total due 5678” (Changed text uses Helvetica: the original font (Verdana) can’t be reused.)' \
  <<<"$out" || show "edit-line reply with the font notice"
grep -qx 'automation: edit-line failed: no text at 5 5' <<<"$out" || show "a point without text"
grep -qx 'automation: add-text failed: “日” can’t be written with the standard fonts. Use Latin letters, digits and common punctuation.' \
  <<<"$out" || show "text the standard fonts can't write"
grep -qx 'automation: “Total due 5678” → “Total due 5678”' <<<"$out" || show "unchanged line reply"
grep -qx 'automation: 0 images on page 1' <<<"$out" || show "print-images"
grep -qx 'automation: edit-tool failed: unknown tool Pen' <<<"$out" || show "an unknown tool"
grep -qx 'automation: save ok' <<<"$out" || show "save"

# A last number is the page ("1" above); each change is one step; the refused text and the unchanged line make none.
states="$(grep -E '^tab 0\* ' "$T/out")"
rev() { sed -n "$1p" <<<"$states" | sed -E 's/.* rev=([0-9]+)$/\1/'; }
[[ "$(sed -n 1p <<<"$states")" == *'mode=Edit'* ]] || show "edit-tool switches to Edit mode"
[ "$(rev 2)" = $(($(rev 1) + 1)) ] || show "add-text is one step"
[[ "$(sed -n 2p <<<"$states")" == *'undo=Some("Add Text")'* ]] || show "add-text's label"
[ "$(rev 3)" = $(($(rev 2) + 1)) ] || show "edit-line is one step"
[[ "$(sed -n 3p <<<"$states")" == *'undo=Some("Edit Text")'* ]] || show "edit-line's label"
[ "$(rev 4)" = "$(rev 3)" ] || show "the refused text changed the document"
[ "$(rev 5)" = "$(rev 4)" ] || show "the unchanged line changed the document"

text="$(pdftotext "$T/edited.pdf" -)"
grep -q 'Hello world' <<<"$text" || fail "pdftotext does not find the added text: $text"
grep -q 'Total due 5678' <<<"$text" || fail "pdftotext does not find the changed line: $text"
! grep -q '1234' <<<"$text" || fail "the old words are still there: $text"
