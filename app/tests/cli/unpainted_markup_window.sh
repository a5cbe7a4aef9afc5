#!/usr/bin/env bash
# Markup another program wrote without appearance streams: a pen drawing whose rectangle
# misses its strokes and a highlight whose rectangle lies off the page shows in the page
# view, in the flattened copy and in the printed PDF as poppler draws the file itself,
# and a save without a change still writes the file as it was opened.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 730
need pdftoppm poppler-utils
need convert imagemagick

PYTHONPATH="$(dirname "$0")/lib" python3 - "$T/bare.pdf" <<'PY'
import sys
from pdf_objects import write_pdf
content = b"BT /F1 14 Tf 72 740 Td (Public line stays here) Tj ET"
objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >>"
        b" /Contents 5 0 R /Annots [6 0 R 7 0 R] >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
        b"<< /Type /Annot /Subtype /Ink /Rect [150 300 160 310] /InkList [[100 600 200 700 300 600]] /C [0 0 1]"
        b" /BS << /W 4 >> /F 4 /P 3 0 R >>",
        b"<< /Type /Annot /Subtype /Highlight /Rect [-400 -400 -300 -380]"
        b" /QuadPoints [72 566 272 566 72 550 272 550] /C [0 1 0] /F 4 /P 3 0 R >>"]
write_pdf(sys.argv[1], objs)
PY

cat > "$T/script.txt" <<SCRIPT
wait-rendered
snapshot $T/view.png
flatten-save $T/flat.pdf
print-to $T/printed.pdf
save $T/same.pdf
quit
SCRIPT
run_automation "$T/script.txt" "$T/run" "$T/bare.pdf" >"$T/out" ||
  { cat "$T/out" "$T/run/stderr" >&2; fail "the program did not end cleanly"; }
grep -q "automation: saved $T/view.png" "$T/out" || fail "no snapshot: $(cat "$T/out")"
grep -qF "automation: Saved flat.pdf." "$T/out" || fail "no flattened copy: $(cat "$T/out")"
grep -qx "automation: printed 1 pages; the PDF reads back with 1 pages" "$T/out" || fail "no print: $(cat "$T/out")"
grep -qx "automation: save ok" "$T/out" || fail "the save failed: $(cat "$T/out")"
cmp -s "$T/bare.pdf" "$T/same.pdf" || fail "a save without a change rewrote the file"

# The blue (drawing) and green (highlight) pixels of a picture, left of column SKIP left
# out (the window's sidebar shows the page too).
colours() {
  convert "$1" ppm:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
fields, i = [], 0
while len(fields) < 4:
    while data[i:i+1].isspace(): i += 1
    j = i
    while not data[j:j+1].isspace(): j += 1
    fields.append(data[i:j]); i = j
w, h = int(fields[1]), int(fields[2])
px = data[i + 1:]
skip = int(sys.argv[1])
blue = green = 0
for y in range(h):
    row = px[(y * w + skip) * 3:(y + 1) * w * 3]
    for x in range(0, len(row), 3):
        r, g, b = row[x], row[x + 1], row[x + 2]
        if b > 180 and r < 90 and g < 90: blue += 1
        if g > 180 and r < 90 and b < 90: green += 1
print(blue, green)' "$2"
}

pdftoppm -r 72 -png "$T/bare.pdf" "$T/poppler"
read -r want_blue want_green <<<"$(colours "$T/poppler-1.png" 0)"
[ "$want_blue" -gt 300 ] && [ "$want_green" -gt 2000 ] || fail "poppler draws $want_blue blue, $want_green green"
# As poppler draws the original, give or take the line ends and the edges' smoothing; the
# printed page is a little smaller, fitted to the printer's paper and margins.
for copy in flat printed; do
  pdftoppm -r 72 -png "$T/$copy.pdf" "$T/$copy"
  read -r blue green <<<"$(colours "$T/$copy-1.png" 0)"
  [ $((blue * 10)) -ge $((want_blue * 7)) ] && [ $((blue * 10)) -le $((want_blue * 13)) ] ||
    fail "$copy.pdf: the drawing has $blue blue pixels, poppler draws $want_blue"
  [ $((green * 10)) -ge $((want_green * 8)) ] && [ $((green * 10)) -le $((want_green * 11)) ] ||
    fail "$copy.pdf: the highlight has $green green pixels, poppler draws $want_green"
done

# The view, at its own zoom: both drawn on the page (right of the sidebar).
read -r blue green <<<"$(colours "$T/view.png" 240)"
[ "$blue" -gt 300 ] || fail "the view does not draw the pen drawing ($blue blue pixels)"
[ "$green" -gt 2000 ] || fail "the view does not draw the highlight ($green green pixels)"
echo ok
