#!/usr/bin/env bash
# Pages mode driven by its automation words on a five-page sample: moving, the state
# listing, refusing to delete every page, inserting a PDF and a picture (and refusing an
# empty file, a folder and a file that isn't a PDF, each said as what it is), turning pages
# from the keyboard in View mode, extracting and splitting, and saving the result; then
# turning pages of a file with markup, which changes their /Rotate and nothing else, and
# of the sample report, whose form's widgets a turn leaves as they were.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 250
need qpdf
need pdfinfo poppler-utils
need pdftotext poppler-utils

tiny_pdf "$T/two.pdf" 2
: > "$T/empty.pdf"
mkdir "$T/folder.pdf"
echo "plain words" > "$T/notes.pdf"
python3 - "$T/photo.png" <<'PY'
import struct, sys, zlib
w, h = 400, 300
raw = b"".join(b"\0" + bytes((30, 120, 200)) * w for _ in range(h))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY

# Markup another program wrote within the page's /Annots and without appearances (one
# square has one), an ink drawing as an object of its own, every rectangle's corners
# given top first; page 2 has a note too. Turning a page changes its /Rotate and nothing
# else: a copy is opened, and each row turns a page of it (going on from the row before)
# and saves.
PYTHONPATH="$(dirname "$0")/lib" python3 - "$T/markup.pdf" <<'PY'
import sys
from pdf_objects import write_pdf
ap = b"0 0 20 20 re S"
objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots ["
        b"<< /Type /Annot /Subtype /Text /Rect [170.08 785.2 172.91 782.36] /Contents (note) /F 4 >>"
        b" << /Type /Annot /Subtype /Highlight /Rect [676.16 719.36 854.92 676.16]"
        b" /QuadPoints [28.35 719.36 207.11 719.36 28.35 676.16 207.11 676.16] /C [1 1 0] /F 4 >>"
        b" << /Type /Annot /Subtype /Square /Rect [300.5 500.25 200.75 400.125] /C [1 0 0] /F 4 >>"
        b" << /Type /Annot /Subtype /Square /Rect [320.5 220.25 300.5 200.25] /F 4 /AP << /N 5 0 R >> >> 4 0 R] >>",
        b"<< /Type /Annot /Subtype /Ink /Rect [160.5 310.25 150.75 300.125] /InkList [[100 600 200 700 300 600]]"
        b" /C [0 0 1] /BS << /W 4 >> /F 4 /P 3 0 R >>",
        b"<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length %d >>\nstream\n%s\nendstream" % (len(ap), ap),
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]"
        b" /Annots [<< /Type /Annot /Subtype /Text /Rect [100.5 200.25 80.125 180.75] /Contents (two) /F 4 >>] >>"]
write_pdf(sys.argv[1], objs)
PY
# name, page, its turn, the page's turn after it
turn_cases="right 1 right 90
back 1 left 0
other 2 right 90"
cp "$T/markup.pdf" "$T/turned.pdf"
NORVANE_DATA_DIR="$T/run/data" NORVANE_CACHE_DIR="$T/run/cache" timeout 60 "$prog" --make-sample "$T/report.pdf" >/dev/null
turn_lines="open $T/turned.pdf"$'\n'"wait-rendered"$'\n'"mode pages"$'\n'
while read -r name page turn _; do
  turn_lines+="select-pages $page"$'\n'"rotate-pages $turn"$'\n'"save $T/turned-$name.pdf"$'\n'
done <<<"$turn_cases"
turn_lines+="open $T/report.pdf"$'\n'"wait-rendered"$'\n'"mode pages"$'\n'"select-pages 2"$'\n'
turn_lines+="rotate-pages right"$'\n'"save $T/report-turned.pdf"$'\n'

cat > "$T/script.txt" <<SCRIPT
open-sample long 5
mode pages
select-pages 4
move-pages 1
move-pages 1
print-pages
select-pages 1-5
delete-pages
select-pages 1,3-4
move-pages 0
insert-blank 0
select-pages 3
extract $T/page3.pdf
split-every 2 $T/split
split-every 2
insert-file $T/two.pdf 3
insert-file $T/photo.png 1
insert-file $T/empty.pdf 1
insert-file $T/folder.pdf 1
insert-file $T/notes.pdf 1
mode view
key R ctrl
mode pages
select-pages 1
rotate-pages left
thumb-size 50
print-pages
save $T/saved.pdf
${turn_lines}quit
SCRIPT

run_automation "$T/script.txt" "$T/run" >"$T/out" ||
  { cat "$T/out" "$T/run/stderr" >&2; fail "the program did not end cleanly"; }
expect() { grep -qxF -- "$1" "$T/out" || { cat "$T/out" >&2; fail "no line: $1"; }; }
expect "automation: moved"
expect "automation: nothing to move"
expect "automation: pages: 5; selected: 1"
expect "automation: delete-pages failed: A PDF needs at least one page."
expect "automation: selected pages 1, 3, 4"
expect "automation: move-pages failed: move-pages <before page>"
expect "automation: insert-blank failed: insert-blank <after page>"
expect "automation: Saved 1 page as page3.pdf."
expect "automation: Long – part 1 (pages 1–2).pdf | Long – part 2 (pages 3–4).pdf | Long – part 3 (page 5).pdf"
expect "automation: split-every failed: split-every <n> <folder>"
expect "automation: Added 2 pages."
expect "automation: Added 1 page."
expect "automation: insert-file failed: empty.pdf is empty."
expect "automation: insert-file failed: folder.pdf is a folder, not a PDF file."
expect "automation: insert-file failed: notes.pdf isn’t a PDF file."
expect "automation: thumbnails 100"
expect "automation: save ok"

# The picture became the first page, 400 × 300 points, turned right by Ctrl+R in View
# mode and back left by rotate-pages; the two-page PDF sits at pages 4 and 5.
grep -q '^  1: 400×300 rotate 0 ' "$T/out" || fail "picture page: $(grep '^  1:' "$T/out" | tail -1)"
grep -q '^  4: 200×200 rotate 0 ' "$T/out" || fail "inserted PDF page: $(grep '^  4:' "$T/out" | tail -1)"
[ "$(qpdf --show-npages "$T/saved.pdf")" = 8 ] || fail "saved pages: $(qpdf --show-npages "$T/saved.pdf")"
qpdf --check "$T/saved.pdf" >/dev/null || fail "the saved file doesn't check"
pdfinfo -f 1 -l 1 "$T/saved.pdf" | grep -q 'Page    1 size: *400 x 300 pts' ||
  fail "picture page size in the saved file: $(pdfinfo -f 1 -l 1 "$T/saved.pdf" | grep size)"

# The extract and the split parts read back with their pages.
[ "$(qpdf --show-npages "$T/page3.pdf")" = 1 ] || fail "extract page count"
for part in "part 1 (pages 1–2):2" "part 2 (pages 3–4):2" "part 3 (page 5):1"; do
  f="$T/split/Long – ${part%%:*}.pdf"
  [ -f "$f" ] || fail "missing split part $f"
  qpdf --check "$f" >/dev/null || fail "$f doesn't check"
  [ "$(qpdf --show-npages "$f")" = "${part##*:}" ] || fail "$f pages"
done
# The first move put page 4 in front: the first split part starts with the old page 4.
pdftotext -f 1 -l 1 "$T/split/Long – part 1 (pages 1–2).pdf" - | grep -q . || fail "the first part has no text"

# Each turned copy: the page's turn, and the file as qpdf writes it out equal to the
# one opened but for /Rotate (every annotation byte for byte).
as_written() {
  qpdf --qdf --object-streams=disable "$1" - | sed -n '1,/^xref$/p' | grep -av '^%% Original object ID\|^  /Rotate '
}
as_written "$T/markup.pdf" >"$T/markup.qdf"
while read -r name page _ rotate; do
  pdfinfo -f "$page" -l "$page" "$T/turned-$name.pdf" | grep -q "^Page *$page rot: *$rotate$" ||
    fail "$name: page $page's turn: $(pdfinfo -f "$page" -l "$page" "$T/turned-$name.pdf" | grep rot:)"
  as_written "$T/turned-$name.pdf" >"$T/turned-$name.qdf"
  cmp -s "$T/markup.qdf" "$T/turned-$name.qdf" ||
    fail "$name: the turn changed more than /Rotate: $(diff -a "$T/markup.qdf" "$T/turned-$name.qdf" | head -20)"
done <<<"$turn_cases"
# The report's page 2 turned: its form's widgets (a check box among them) keep their
# appearances, and no other object changes.
pdfinfo -f 2 -l 2 "$T/report-turned.pdf" | grep -q "^Page *2 rot: *90$" || fail "the report's page 2 did not turn"
as_written "$T/report.pdf" >"$T/report.qdf"
as_written "$T/report-turned.pdf" >"$T/report-turned.qdf"
cmp -s "$T/report.qdf" "$T/report-turned.qdf" ||
  fail "the report's turn changed more than /Rotate: $(diff -a "$T/report.qdf" "$T/report-turned.qdf" | head -20)"
