#!/usr/bin/env bash
# Edit mode's redaction, white-out and pictures driven by the automation words: a
# search match marked and removed for good (the saved file holds the digits nowhere),
# undo and redo, marks that lose their page when a page is inserted before it, a white
# box that hides without removing, and pictures added (JPEG kept as JPEG, PNG with its
# transparency, a turned JPEG upright) and moved by a drag.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 270
need qpdf
need pdftotext poppler-utils
need pdfimages poppler-utils
need pdftoppm poppler-utils

PYTHONPATH="$(dirname "$0")/lib" python3 - "$T" <<'PY'
import struct, sys, zlib
from pdf_objects import write_pdf
t = sys.argv[1]

def pdf(path, texts):
    objs = ["<< /Type /Catalog /Pages 2 0 R >>", None,
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
    kids = []
    for text in texts:
        data = "BT /F1 18 Tf 72 700 Td (%s) Tj ET" % text
        objs.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(data), data))
        objs.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                    "/Resources << /Font << /F1 3 0 R >> >> >>" % len(objs))
        kids.append("%d 0 R" % len(objs))
    objs[1] = "<< /Type /Pages /Count %d /Kids [%s] >>" % (len(kids), " ".join(kids))
    write_pdf(path, [o.encode() for o in objs])

pdf(t + "/account.pdf", ["Account 1234-5678 closed"])
pdf(t + "/three.pdf", ["Page one", "Page two", "Account 8765-4321 closed"])
pdf(t + "/blank.pdf", ["Pictures"])

def png(path, w, h, alpha):
    px = bytes((30, 140, 120, 200)) if alpha else bytes((30, 140, 120))
    raw = b"".join(b"\0" + px * w for _ in range(h))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6 if alpha else 2, 0, 0, 0))
    out += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    open(path, "wb").write(out)

png(t + "/alpha.png", 60, 30, True)
PY
# A 300 × 200 JPEG, and the same with an EXIF tag asking for a quarter turn.
python3 - "$T" <<'PY'
import subprocess, sys
t = sys.argv[1]
# pdftoppm renders a small PDF page into a JPEG of exactly 300 × 200 pixels.
page = b"%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj 2 0 obj<</Type/Pages/Count 1/Kids[3 0 R]>>endobj 3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]/Contents 4 0 R>>endobj 4 0 obj<</Length 26>>stream\n1 0 0 rg 0 0 150 200 re f\nendstream endobj\ntrailer<</Root 1 0 R>>\n"
open(t + "/red.pdf", "wb").write(page)
subprocess.run(["pdftoppm", "-jpeg", "-r", "72", "-singlefile", t + "/red.pdf", t + "/photo"], check=True)
jpeg = open(t + "/photo.jpg", "rb").read()
tiff = b"MM\x00\x2a\x00\x00\x00\x08\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00\x00\x00\x00\x00"
app1 = b"\xff\xe1" + (2 + 6 + len(tiff)).to_bytes(2, "big") + b"Exif\x00\x00" + tiff
open(t + "/turned.jpg", "wb").write(jpeg[:2] + app1 + jpeg[2:])
PY

cat > "$T/script.txt" <<SCRIPT
open $T/account.pdf
mode edit
redact-apply
search 1234-5678
wait-search
redact-mark-matches
redact-apply
print-text 1
undo
print-text 1
redo
print-text 1
save $T/redacted.pdf
open $T/three.pdf
mode edit
search 8765-4321
wait-search
redact-mark-matches
mode pages
insert-blank 2
mode edit
redact-apply
print-text 4
save $T/three-saved.pdf
open $T/blank.pdf
mode edit
edit-tool whiteout
drag 60 690 200 725
add-image $T/photo.jpg 72 520 150
print-images
add-image $T/alpha.png 300 650 60
add-image $T/turned.jpg 400 480 100
print-images
edit-tool image
drag 147 570 247 520
print-images
save $T/pictures.pdf
quit
SCRIPT

run_automation "$T/script.txt" "$T/run" >"$T/out" ||
  { cat "$T/out" "$T/run/stderr" >&2; fail "the program did not end cleanly"; }
expect() { grep -qxF -- "$1" "$T/out" || { cat "$T/out" >&2; fail "no line: $1"; }; }
expect "automation: redact-apply failed: Drag boxes over what must go first."
expect "automation: 1 marked"
expect "automation: Removed 1 word. Save to make it permanent."
expect "automation: save ok"
# Undo brings the digits back, redo takes them away again.
[ "$(grep -c '^text 1: Account .*closed' "$T/out")" = 3 ] || { cat "$T/out" >&2; fail "page text lines"; }
grep '^text 1: ' "$T/out" | sed -n 1p | grep -q '1234' && fail "the digits are still in the page"
grep '^text 1: ' "$T/out" | sed -n 2p | grep -q '1234-5678' || fail "undo didn't bring the digits back"
grep '^text 1: ' "$T/out" | sed -n 3p | grep -q '1234' && fail "redo didn't remove the digits"


# The saved file: the words around are there, the digits are nowhere, even decompressed.
text="$(pdftotext "$T/redacted.pdf" -)"
grep -q "Account" <<<"$text" && grep -q "closed" <<<"$text" || fail "kept words: $text"
! grep -q "1234\|5678" <<<"$text" || fail "digits in the text: $text"
qpdf --check "$T/redacted.pdf" >/dev/null || fail "the redacted file doesn't check"
qpdf --qdf --object-streams=disable --decode-level=all "$T/redacted.pdf" "$T/plain.pdf"
! grep -aq "1234\|5678" "$T/plain.pdf" || fail "the digits are in a stream of the file"
[ -z "$(ls -A "$T/run/data/Backups" 2>/dev/null)" ] || fail "a backup was left: $(ls "$T/run/data/Backups")"

# The mark on page 3 lost its page when a page was inserted before it: nothing removed.
[ "$(grep -cxF "automation: redact-apply failed: Drag boxes over what must go first." "$T/out")" = 2 ] ||
  { cat "$T/out" >&2; fail "Apply after the insert"; }
grep -q '^text 4: Account 8765-4321 closed' "$T/out" || fail "the moved page lost text"
[ "$(qpdf --show-npages "$T/three-saved.pdf")" = 4 ] || fail "pages after the insert"
pdftotext "$T/three-saved.pdf" - | grep -q "8765-4321" || fail "the wrong page was redacted"

# Pictures: the JPEG at 150 points wide, kept as JPEG; the PNG with a soft mask; the
# turned JPEG upright (taller than wide); the drag moved the first one.
grep -q $'^\timage op=[0-9]* bbox=\\[72.0 520.0 222.0 620.0\\] 300x200$' "$T/out" || { cat "$T/out" >&2; fail "JPEG placement"; }
grep -q $'^\timage op=[0-9]* bbox=\\[400.0 480.0 500.0 630.0\\] 200x300$' "$T/out" || { cat "$T/out" >&2; fail "turned JPEG"; }
# The drag goes through screen pixels: the moved box is within a point of its place.
grep -Eq $'^\timage op=[0-9]+ bbox=\\[17[123]\\.[0-9] 4(69|70|71)\\.[0-9] 3(21|22|23)\\.[0-9] 5(69|70|71)\\.[0-9]\\] 300x200$' "$T/out" ||
  { cat "$T/out" >&2; fail "moved JPEG"; }
expect "automation: image added on page 1"
list="$(pdfimages -list "$T/pictures.pdf")"
grep -q " jpeg " <<<"$list" || fail "no JPEG image: $list"
grep -q "smask" <<<"$list" || fail "no soft mask: $list"
[ -z "$(find "$T/run/cache" -name '*.rgba')" ] || fail "a temporary pixel file was left"
# The white box hides the line but the text is still there.
pdftotext "$T/pictures.pdf" - | grep -q "Pictures" || fail "white-out removed the text"
qpdf --qdf --object-streams=disable "$T/pictures.pdf" "$T/pictures-plain.pdf"
grep -aq "1.0000 1.0000 1.0000 rg" "$T/pictures-plain.pdf" || fail "no white box in the page"
echo "ok"
