#!/usr/bin/env bash
# The inline text editor in the window: a Text-tool click on a line opens it on that
# line, typing replaces the text and Return writes it as one step; Esc drops new text;
# a click on another spot writes what was typed and opens a fresh editor there.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 300
need pdftotext poppler-utils

# One US Letter page with "Total due 1234" in Helvetica at (72, 600).
python3 - "$T/bill.pdf" <<'PY'
import sys
content = b"BT /F1 14 Tf 72 600 Td (Total due 1234) Tj ET"
objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)]
out, offsets = b"%PDF-1.7\n", []
for i, body in enumerate(objs, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n%s\nendobj\n" % (i, body)
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY

cat > "$T/script.txt" <<SCRIPT
wait-rendered
edit-tool text
click 80 603
wait 0.5
type Total due 99
key Enter
wait 0.5
print-state
click 300 560
wait 0.5
type Dropped words
key Escape
wait 0.5
print-state
click 300 520
wait 0.5
type First words
click 300 480
wait 0.5
type Second words
key Escape
wait 0.5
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
