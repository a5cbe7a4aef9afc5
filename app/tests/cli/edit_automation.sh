#!/usr/bin/env bash
# Edit mode driven through automation: text added and a line in a font that can't be
# reused replaced (each one undo step), a point without text, text the standard fonts
# can't write refused without a step, unchanged text making no step, and the saved file
# read by another reader. Then a table of lines and their answers: numbers that are no
# numbers named, a page word that is no page number, and "tool" outside Edit mode going
# on to Annotate's tools, which a pen stroke then shows.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 290
need pdftotext poppler-utils

# One page with "Total due 1234" in Verdana, and a 20 × 10 picture.
text_pdf "$T/bill.pdf" Verdana "Total due 1234"
python3 - "$T/dot.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
raw = b"".join(b"\0" + bytes((200, 40, 40)) * 20 for _ in range(10))
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 20, 10, 8, 2, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
PY

# mode | line | the answer after its echo (empty: none, the next line is print-state's).
cases=$(cat <<CASES
view|tool whiteout|automation: tool failed: no tool whiteout
edit|tool PEN|automation: tool failed: unknown tool PEN
edit|add-text abc 600 x|automation: add-text failed: bad x
edit|edit-line 72 abc x|automation: edit-line failed: bad y
edit|add-text 72 500|automation: add-text failed: expected <x> <y> <text> [page]
edit|add-image $T/dot.png 100 abc 200|automation: add-image failed: bad number abc
edit|add-image $T/nowhere.png x 1 2|automation: add-image failed: bad number x
edit|add-image $T/dot.png 72 72|automation: add-image failed: expected <path> <x> <y> <w> [page]
edit|add-image $T/dot.png 72 72 144 notapage|automation: image added on page 1
edit|add-image $T/dot.png 300 72 100 1 and more words|automation: image added on page 1
edit|add-text 72 500 Total x|automation: “” → “Total x”
fill|tool sparkle|automation: tool failed: no tool sparkle
fill|tool pen|
CASES
)

cat > "$T/script.txt" <<SCRIPT
wait-rendered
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
$(mode=; while IFS='|' read -r m line _; do
  [ "$m" = "$mode" ] || echo "mode $m"
  mode="$m"
  echo "$line"
  echo "print-state"
done <<<"$cases")
mode annotate
drag 400 720 500 740
print-annots
save $T/edited.pdf
quit
SCRIPT

run_automation "$T/script.txt" "$T/run" "$T/bill.pdf" >"$T/out" ||
  { cat "$T/out" "$T/run/stderr" >&2; fail "the program did not end cleanly"; }
out="$(cat "$T/out")"
show() { echo "$out" >&2; fail "$@"; }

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

# The table: each line's answer, and the mode it leaves (the first print-state after it).
while IFS='|' read -r mode line want; do
  after="$(grep -A3 -xF "automation: $line" <<<"$out" | tail -n +2)"
  got="$(sed -n 1p <<<"$after")"
  [ "$got" = "${want:-automation: print-state}" ] || show "“$line” answered “$got”, not “${want:-nothing}”"
  state="$(grep -m1 '^tab 0\* ' <<<"$after" || true)"
  [[ "$state" == *" mode=${mode^} "* ]] || show "“$line” left another mode than ${mode^}: $state"
done <<<"$cases"
# The pen chosen in Fill & Sign is Annotate's tool: a drag in Annotate mode draws ink.
grep -q '^annot page=1 index=0 Ink ' <<<"$out" || show "the pen chosen in Fill & Sign drew no ink"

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
