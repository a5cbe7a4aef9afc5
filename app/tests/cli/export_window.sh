#!/usr/bin/env bash
# The Export words driven through automation: the measured compressed copy, a protected
# compressed copy, page images at a chosen resolution and the flattened copy, each
# checked with qpdf, pdfinfo, pdftotext and the images' headers. Then every writer of a
# new file aimed at a document open in a tab (its own file, another tab's, a link to
# one) is refused, and not one file changes.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 270
need qpdf
need pdfinfo poppler-utils
need pdftotext poppler-utils

PYTHONPATH="$(dirname "$0")/lib" python3 - "$T" <<'PY'
import os, sys, zlib
from pdf_objects import write_pdf
T = sys.argv[1]

def stream(dict_, data):
    return b"<< %s /Length %d >>\nstream\n" % (dict_, len(data)) + data + b"\nendstream"

# Two Letter pages, each filled by a 1800 x 2330 photograph (about 212 ppi).
w, h = 1800, 2330
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>"]
for page in range(2):
    n = len(objs) + 1
    noise = os.urandom(w * h * 3)
    rows = bytearray(noise)
    for y in range(h):
        base = y * w * 3
        shade = (y * 255 // h) & 0xC0
        rows[base:base + w * 3] = bytes(b & 0x3F | shade for b in noise[base:base + w * 3]) if y % 97 == 0 else rows[base:base + w * 3]
    content = b"q 612 0 0 792 0 0 cm /Im1 Do Q"
    objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                b"/Resources << /XObject << /Im1 %d 0 R >> >> >>" % (n + 1, n + 2))
    objs.append(stream(b"", content))
    objs.append(stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                       b"/BitsPerComponent 8 /Filter /FlateDecode" % (w, h), zlib.compress(bytes(rows), 1)))
write_pdf(os.path.join(T, "photos.pdf"), objs)

# Three empty Letter pages.
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"]
objs += [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"] * 3
write_pdf(os.path.join(T, "Report.pdf"), objs)

# A page with a highlight over text and a filled text field.
objs = [
    b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] /DA (/Helv 0 Tf 0 g) >> >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
    b"/Resources << /Font << /F1 5 0 R >> >> /Annots [7 0 R 8 0 R] >>",
    stream(b"", b"BT /F1 24 Tf 72 700 Td (Account number) Tj ET"),
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    stream(b"/Type /XObject /Subtype /Form /BBox [0 0 200 24] /Resources << /Font << /F1 5 0 R >> >>",
           b"/Tx BMC BT /F1 14 Tf 2 6 Td (Filled value) Tj ET EMC"),
    b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Filled value) /Rect [72 600 272 624] /P 3 0 R "
    b"/AP << /N 6 0 R >> /DA (/Helv 14 Tf 0 g) /F 4 >>",
    b"<< /Type /Annot /Subtype /Highlight /Rect [70 690 260 726] /QuadPoints [70 726 260 726 70 690 260 690] "
    b"/C [1 1 0] /F 4 >>",
]
write_pdf(os.path.join(T, "marked.pdf"), objs)
PY
mkdir -p "$T/out"
marked_sum="$(sha256sum < "$T/marked.pdf")"

# Two open documents, a.pdf (active, 3 pages) and b.pdf, and the targets of the writers:
# a writer of one file is given own=a.pdf, other=b.pdf or link=link.pdf (to b.pdf); a
# writer into a folder is given the folder where the name it writes last is a symbolic
# link to a.pdf (own), a hard link of b.pdf (other) or a symbolic link to b.pdf (link).
w="$T/w"
mkdir -p "$w/own" "$w/other" "$w/link"
tiny_pdf "$w/a.pdf" 3
tiny_pdf "$w/b.pdf" 2
ln -s b.pdf "$w/link.pdf"
for name in "a – part 2 (page 3).pdf" "a – page 3.png"; do
  ln -s ../a.pdf "$w/own/$name"
  ln "$w/b.pdf" "$w/other/$name"
  ln -s ../b.pdf "$w/link/$name"
done
files_state() {
  (cd "$w" && find . -printf '%p %y %i %l\n' | sort && find . \( -type f -o -type l \) -exec sha256sum {} + | sort)
}
files_before="$(files_state)"
# word|arguments before the target|file or folder|what the refusal calls the file written;
# after "protect" the copies and the save carry a password.
writers=(
  "extract||file|the extracted pages"
  "split-every|2 |folder|a part of the split"
  "compress-save|1 |file|the copy"
  "flatten-save||file|the copy"
  "export-images|png 72 |folder|a page image"
  "print-to||file|the printed file"
  "save||file|the saved file"
  "protect secret1"
  "compress-save|1 |file|the copy"
  "save||file|the saved file"
)
writer_lines="open $w/b.pdf
open $w/a.pdf
select-pages 1"
refusals=""
for row in "${writers[@]}"; do
  IFS='|' read -r word args kind what <<<"$row"
  [ -n "$kind" ] || { writer_lines+=$'\n'"$word"; continue; }
  for target in own other link; do
    # Saving onto its own file is the plain save.
    [ "$word" = save ] && [ "$target" = own ] && continue
    if [ "$kind" = folder ]; then path="$w/$target"; elif [ "$target" = own ]; then path="$w/a.pdf"
    elif [ "$target" = other ]; then path="$w/b.pdf"; else path="$w/link.pdf"; fi
    writer_lines+=$'\n'"$word $args$path"
    sentence="Choose another name: $what can’t replace an open document."
    # A copy onto the document's own file says so.
    [ "$what" = "the copy" ] && [ "$target" = own ] && sentence="Choose another name: the copy can’t replace the open document."
    case "$word" in
      save) refusals+="alert: The document couldn’t be saved: $sentence"$'\n' ;;
      compress-save) refusals+="automation: $word failed: The compressed copy couldn’t be saved: $sentence"$'\n' ;;
      flatten-save) refusals+="automation: $word failed: The copy couldn’t be saved: $sentence"$'\n' ;;
      *) refusals+="automation: $word failed: $sentence"$'\n' ;;
    esac
  done
done

cat > "$T/script.txt" <<SCRIPT
open $T/photos.pdf
print-sizes
compress-save 0 $T/out/s.pdf
protect abc
protect secret1
compress-save 1 $T/out/p.pdf
open $T/Report.pdf
export-images png 150 $T/out/Scans
export-images png 72
open $T/marked.pdf
print-state
flatten-save $T/out/f.pdf
flatten-save $T/marked.pdf
print-state
save $T/out/after.pdf
$writer_lines
quit
SCRIPT

run_automation "$T/script.txt" "$T/run" >"$T/out.txt" ||
  { cat "$T/out.txt" "$T/run/stderr" >&2; fail "the program did not end cleanly"; }
out="$(cat "$T/out.txt")"
show() { echo "$out" >&2; }

# The three measured sizes, then the "Smallest" copy: whole, as many pages, smaller.
sizes="$(grep -E '^automation: sizes: ' "$T/out.txt" || true)"
[[ "$sizes" =~ ^automation:\ sizes:\ original=([0-9]+)\ Smallest=([0-9]+)\ Balanced=([0-9]+)\ High\ quality=([0-9]+)$ ]] ||
  { show; fail "three sizes: $sizes"; }
original="${BASH_REMATCH[1]}"
for s in "${BASH_REMATCH[2]}" "${BASH_REMATCH[3]}"; do [ "$s" -lt "$original" ] || fail "not smaller: $sizes"; done
grep -qE "^automation: Saved s\.pdf: [0-9.]+ (KB|MB)\.$" "$T/out.txt" || { show; fail "compress-save reply"; }
qpdf --check "$T/out/s.pdf" >/dev/null || fail "s.pdf does not pass qpdf --check"
[ "$(qpdf --show-npages "$T/out/s.pdf")" = 2 ] || fail "s.pdf page count"
[ "$(stat -c %s "$T/out/s.pdf")" -lt "$(stat -c %s "$T/photos.pdf")" ] || fail "s.pdf is not smaller than the input"

# A password of three characters is refused; the copy saved after protect needs it.
grep -qF "automation: protect failed: Use at least 4 characters." "$T/out.txt" || { show; fail "short password"; }
grep -qF "automation: protected" "$T/out.txt" || { show; fail "protect reply"; }
if pdfinfo "$T/out/p.pdf" >/dev/null 2>&1; then fail "p.pdf opens without its password"; fi
qpdf --password=secret1 --check "$T/out/p.pdf" >/dev/null || fail "p.pdf with its password"
encryption="$(qpdf --password=secret1 --show-encryption "$T/out/p.pdf")"
[[ "$encryption" == *"file encryption method: AESv3"* ]] || fail "p.pdf is not AES-256: $encryption"

# Page images: three files by the name template, 1275 × 1650 each. Without a folder the
# person is asked for one; no line gives the system's raw words or a library's name.
grep -qF "automation: Exported 3 images to Scans." "$T/out.txt" || { show; fail "export-images reply"; }
grep -qxF "automation: export-images failed: No folder was given for the images. Choose a folder to save them in." \
  "$T/out.txt" || { show; fail "export-images without a folder"; }
! grep -iE 'pdfium|qpdf|the system refused' "$T/out.txt" || fail "a line gives a library's name or the system's raw words"
[ "$(ls "$T/out/Scans" | wc -l)" = 3 ] || fail "files in Scans: $(ls "$T/out/Scans")"
for n in 1 2 3; do
  f="$T/out/Scans/Report – page $n.png"
  [ -f "$f" ] || fail "missing $f"
  size="$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); assert d[:8]==b"\x89PNG\r\n\x1a\n"; print("%dx%d" % struct.unpack(">II", d[16:24]))' "$f")"
  [ "$size" = 1275x1650 ] || fail "page $n is $size"
done

# The flattened copy: no annotations left, the field's value in the text; the open file
# is refused, unchanged; the open document keeps its markup and its modified state.
grep -qF "automation: Saved f.pdf. Its markup can’t be moved or changed." "$T/out.txt" || { show; fail "flatten-save"; }
qpdf --check "$T/out/f.pdf" >/dev/null || fail "f.pdf does not pass qpdf --check"
annots="$(qpdf --json "$T/out/f.pdf" | python3 -c '
import json, sys
j = json.load(sys.stdin)
objects = j["qpdf"][1]
n = 0
for page in j["pages"]:
    d = objects["obj:" + page["object"]]["value"]
    a = d.get("/Annots", [])
    if isinstance(a, str): a = objects["obj:" + a]["value"]
    n += len(a)
print(n)')"
[ "$annots" = 0 ] || fail "f.pdf still has annotations ($annots)"
[[ "$(pdftotext "$T/out/f.pdf" -)" == *"Filled value"* ]] || fail "the field's value is not in f.pdf's text"
grep -qF "automation: flatten-save failed: The copy couldn’t be saved: Choose another name: the copy can’t replace the open document." "$T/out.txt" ||
  { show; fail "flattening over the open file"; }
[ "$(sha256sum < "$T/marked.pdf")" = "$marked_sum" ] || fail "marked.pdf changed"
states="$(grep -E '^tab 2\* marked\.pdf ' "$T/out.txt" || true)"
[ "$(printf '%s\n' "$states" | grep -c 'dirty=false')" = 2 ] || { show; fail "the source's modified state: $states"; }
[ "$(qpdf --json "$T/out/after.pdf" | grep -c '"/Subtype": "/Highlight"')" -ge 1 ] || fail "the open document lost its highlight"

# Every writer aimed at an open document's file was refused, in the table's order, and
# no file was written, replaced or added.
said="$(sed -n '/^automation: save ok$/,$p' "$T/out.txt" | grep -F 'can’t replace' || true)"
[ "$said" = "${refusals%$'\n'}" ] || { diff <(echo "$said") <(printf '%s' "$refusals") >&2; fail "the writers' refusals"; }
[ "$(files_state)" = "$files_before" ] || { diff <(echo "$files_before") <(files_state) >&2; fail "a writer changed an open document's file"; }
[ "$(qpdf --show-npages "$w/a.pdf")" = 3 ] || fail "a.pdf lost pages to extract"
echo ok
