#!/usr/bin/env bash
# What a save writes of markup the person did not touch: a file whose highlight and pen
# drawing have no appearance streams is saved as it was opened, a highlight added
# elsewhere leaves those two as they were (qpdf --json compared), and the drawing,
# whose rectangle is tighter than its strokes, shows whole once recoloured.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 330
need pdftoppm poppler-utils
need qpdf

PYTHONPATH="$(dirname "$0")/lib" python3 - "$T/bare.pdf" <<'PY'
import sys
from pdf_objects import write_pdf
content = b"BT /F1 14 Tf 72 700 Td (Public line stays here) Tj ET"
objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >>"
        b" /Contents 5 0 R /Annots [6 0 R 7 0 R] >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
        b"<< /Type /Annot /Subtype /Highlight /Rect [72 500 272 516] /QuadPoints [72 516 272 516 72 500 272 500]"
        b" /C [1 1 0] /F 4 /P 3 0 R >>",
        b"<< /Type /Annot /Subtype /Ink /Rect [150 300 160 310] /InkList [[100 250 200 400 300 250]] /C [0 0 1]"
        b" /BS << /W 4 >> /F 4 /P 3 0 R >>"]
write_pdf(sys.argv[1], objs)
PY

cat > "$T/script.txt" <<SCRIPT
wait-rendered
save $T/same.pdf
mode annotate
tool highlight
drag 70 704 260 704
save $T/marked.pdf
select-annot 1 1
colour red
save $T/recoloured.pdf
quit
SCRIPT
run_automation "$T/script.txt" "$T/run" "$T/bare.pdf" >"$T/out" ||
  { cat "$T/out" "$T/run/stderr" >&2; fail "the program did not end cleanly"; }
[ "$(grep -c '^automation: save ok$' "$T/out")" = 3 ] || fail "a save failed: $(cat "$T/out")"

for f in same marked recoloured; do
  ! grep -q PDFIUM_HasGeneratedAP "$T/$f.pdf" || fail "$f.pdf carries PDFium's own appearances"
done
cmp -s "$T/bare.pdf" "$T/same.pdf" || fail "a save without a change rewrote the file"

# The page's annotations as qpdf --json shows them, references left out (a rewrite
# may number the objects anew).
annots() {
  qpdf --json=1 --json-key=objects "$1" | python3 -c '
import json, sys
doc = json.load(sys.stdin)
objects = doc["objects"]
page = next(v for v in objects.values() if isinstance(v, dict) and v.get("/Type") == "/Page")
for ref in page["/Annots"]:
    entry = {k: v for k, v in objects[ref].items() if not (isinstance(v, str) and v.endswith(" R"))}
    print(json.dumps(entry, sort_keys=True))
'
}
before="$(annots "$T/bare.pdf")"
after="$(annots "$T/marked.pdf")"
[ "$(wc -l <<<"$after")" = 3 ] || fail "no highlight added: $after"
[ "$(head -n 2 <<<"$after")" = "$before" ] || fail "the other annotations changed: $before // $after"

# The recoloured drawing, red, outside its old rectangle [150 300 160 310].
pdftoppm -r 72 "$T/recoloured.pdf" "$T/page"
red="$(python3 - "$T"/page-1.ppm <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
w, h, px = int(parts[1]), int(parts[2]), parts[4]
count = 0
for y in range(h):
    for x in range(w):
        r, g, b = px[(y * w + x) * 3: (y * w + x) * 3 + 3]
        inside_old = 150 <= x <= 160 and 300 <= (h - y) <= 310
        if not inside_old and r > 180 and g < 110 and b < 110:
            count += 1
print(count)
PY
)"
[ "$red" -gt 300 ] || fail "the recoloured drawing is not visible ($red red pixels)"
echo ok
