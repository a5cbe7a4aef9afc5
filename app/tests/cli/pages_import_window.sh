#!/usr/bin/env bash
# Pages that come whole from other files and go whole into new ones: a form's page
# (text field, check box, radio group, choice list) inserted into an open document and
# followed by a save, a turn, a delete and a second insert; the same form combined and
# extracted; a page whose A4 box and font come from the page tree flattened and
# extracted; a page whose note has a pop-up extracted and split off.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 430
need qpdf
need pdfinfo poppler-utils
need pdftotext poppler-utils

PYTHONPATH="$(dirname "$0")/lib" python3 - "$T" <<'PY'
import os, sys
import pdf_objects
T = sys.argv[1]

def write_pdf(path, objs):
    pdf_objects.write_pdf(os.path.join(T, path), objs)

def stream(d, data):
    return b"<< %s /Length %d >>\nstream\n" % (d, len(data)) + data + b"\nendstream"

def text(y, line):
    return b"BT /F1 14 Tf 72 %d Td (%s) Tj ET" % (y, line)

helv = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"

# One page with a text field, a check box, a radio group of two buttons and a choice
# list, each with its appearance, and the form's default resources.
box = b"/Type /XObject /Subtype /Form /BBox [0 0 16 16]"
write_pdf("form.pdf", [
    b"<< /Type /Catalog /Pages 2 0 R /AcroForm 7 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> "
    b"/Annots [8 0 R 9 0 R 11 0 R 12 0 R 13 0 R] >>",
    stream(b"", text(270, b"Form page")),
    helv,
    b"<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
    b"<< /Fields [8 0 R 9 0 R 10 0 R 13 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R /ZaDb 6 0 R >> >> >>",
    b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ada Lovelace) /DA (/Helv 10 Tf 0 g) /F 4 "
    b"/Rect [20 220 220 240] /P 3 0 R /AP << /N 14 0 R >> >>",
    b"<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Yes /AS /Yes /DA (/ZaDb 0 Tf 0 g) /MK << /CA (4) >> "
    b"/F 4 /Rect [20 190 36 206] /P 3 0 R /AP << /N << /Yes 15 0 R /Off 16 0 R >> >> >>",
    b"<< /FT /Btn /Ff 49152 /T (size) /V /Large /Kids [11 0 R 12 0 R] /DA (/ZaDb 0 Tf 0 g) >>",
    b"<< /Type /Annot /Subtype /Widget /Parent 10 0 R /AS /Off /MK << /CA (l) >> /F 4 /Rect [20 160 36 176] "
    b"/P 3 0 R /AP << /N << /Small 17 0 R /Off 16 0 R >> >> >>",
    b"<< /Type /Annot /Subtype /Widget /Parent 10 0 R /AS /Large /MK << /CA (l) >> /F 4 /Rect [50 160 66 176] "
    b"/P 3 0 R /AP << /N << /Large 17 0 R /Off 16 0 R >> >> >>",
    b"<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (colour) /Opt [(Red) (Green) (Blue)] /V (Green) "
    b"/DA (/Helv 10 Tf 0 g) /F 4 /Rect [20 120 120 140] /P 3 0 R /AP << /N 18 0 R >> >>",
    stream(b"/Type /XObject /Subtype /Form /BBox [0 0 200 20] /Resources << /Font << /Helv 5 0 R >> >>",
           b"/Tx BMC BT /Helv 10 Tf 0 g 2 6 Td (Ada Lovelace) Tj ET EMC"),
    stream(box + b" /Resources << /Font << /ZaDb 6 0 R >> >>",
           b"0 G 0.5 0.5 15 15 re S BT /ZaDb 12 Tf 2.6 3.6 Td (4) Tj ET"),
    stream(box, b"0 G 0.5 0.5 15 15 re S"),
    stream(box + b" /Resources << /Font << /ZaDb 6 0 R >> >>",
           b"0 G 0.5 0.5 15 15 re S BT /ZaDb 12 Tf 2.6 3.6 Td (l) Tj ET"),
    stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << /Font << /Helv 5 0 R >> >>",
           b"/Tx BMC BT /Helv 10 Tf 0 g 2 6 Td (Green) Tj ET EMC"),
])

# Three Letter pages of text.
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 >>", helv]
for n in range(1, 4):
    objs += [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
             b"/Contents %d 0 R >>" % (len(objs) + 2), stream(b"", text(700, b"Plain page %d" % n))]
write_pdf("plain.pdf", objs)

# An A4 page whose box and font are on the page tree, with a square drawn over it and a
# line of text above the height of a Letter page.
write_pdf("inherited.pdf", [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> >>",
    b"<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [6 0 R] >>",
    stream(b"", text(810, b"Top line of the A4 page") + b" " + text(400, b"Middle line")),
    helv,
    b"<< /Type /Annot /Subtype /Square /Rect [60 380 300 430] /C [1 0 0] /F 4 /AP << /N 7 0 R >> >>",
    stream(b"/Type /XObject /Subtype /Form /BBox [60 380 300 430]", b"1 0 0 RG 2 w 61 381 238 48 re S"),
])

# A note with its pop-up on the first of two pages, numbered past the objects that an
# extracted page needs.
write_pdf("popup.pdf", [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 6 0 R >> >> "
    b"/Contents 5 0 R /Annots [20 0 R 21 0 R] >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 6 0 R >> >> /Contents 7 0 R >>",
    stream(b"", text(700, b"Noted page")),
    helv,
    stream(b"", text(700, b"Second page")),
] + [b"<< >>"] * 12 + [
    b"<< /Type /Annot /Subtype /Text /Rect [72 650 92 670] /Contents (A note) /T (Ada) /Popup 21 0 R /P 3 0 R >>",
    b"<< /Type /Annot /Subtype /Popup /Rect [100 560 300 660] /Parent 20 0 R /P 3 0 R >>",
])

# The same with a form: a text field on the second page.
write_pdf("popup-form.pdf", [
    b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [22 0 R] /DA (/Helv 0 Tf 0 g) "
    b"/DR << /Font << /Helv 6 0 R >> >> >> >>",
    b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 6 0 R >> >> "
    b"/Contents 5 0 R /Annots [20 0 R 21 0 R] >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 6 0 R >> >> /Contents 7 0 R "
    b"/Annots [22 0 R] >>",
    stream(b"", text(700, b"Noted page")),
    helv,
    stream(b"", text(700, b"Second page")),
] + [b"<< >>"] * 12 + [
    b"<< /Type /Annot /Subtype /Text /Rect [72 650 92 670] /Contents (A note) /T (Ada) /Popup 21 0 R /P 3 0 R >>",
    b"<< /Type /Annot /Subtype /Popup /Rect [100 560 300 660] /Parent 20 0 R /P 3 0 R >>",
    b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ada) /DA (/Helv 10 Tf 0 g) /F 4 "
    b"/Rect [72 600 272 620] /P 4 0 R >>",
])
PY

cat > "$T/script.txt" <<SCRIPT
open $T/plain.pdf
mode pages
insert-file $T/form.pdf 2
save $T/inserted.pdf
select-pages 2
rotate-pages right
select-pages 1
delete-pages
insert-file $T/form.pdf 4
print-pages
save $T/again.pdf
select-pages 4
extract $T/form-page.pdf
combine $T/form.pdf $T/plain.pdf
save $T/combined.pdf
open $T/inherited.pdf
flatten-save $T/flat.pdf
mode pages
select-pages 1
extract $T/inherited-page.pdf
open $T/popup.pdf
mode pages
select-pages 1
extract $T/popup-page.pdf
split-every 1 $T/split
open $T/popup-form.pdf
mode pages
select-pages 1
extract $T/popup-form-page.pdf
split-every 1 $T/split-form
open $T/plain.pdf
mode pages
insert-file $T/popup-form.pdf 1
save $T/popup-inserted.pdf
quit
SCRIPT

run_automation "$T/script.txt" "$T/run" >"$T/out" ||
  { cat "$T/out" "$T/run/stderr" >&2; fail "the program did not end cleanly"; }
expect() { grep -qxF -- "$1" "$T/out" || { cat "$T/out" >&2; fail "no line: $1"; }; }
[ "$(grep -cxF "automation: Added 1 page." "$T/out")" = 2 ] || { cat "$T/out" >&2; fail "two inserts"; }
[ "$(grep -cxF "automation: save ok" "$T/out")" = 4 ] || { cat "$T/out" >&2; fail "four saves"; }
expect "automation: Saved 1 page as form-page.pdf."
expect "automation: Saved flat.pdf. Its markup can’t be moved or changed."
expect "automation: Saved 1 page as inherited-page.pdf."
expect "automation: Saved 1 page as popup-page.pdf."
expect "automation: Saved 1 page as popup-form-page.pdf."
# The first page turned right was deleted after the turn went to the form's page 2.
grep -q '^  1: 300×300 rotate 90 ' "$T/out" || fail "the turned form page: $(grep '^  1:' "$T/out" | tail -1)"
grep -q '^  4: 300×300 rotate 0 ' "$T/out" || fail "the second form page: $(grep '^  4:' "$T/out" | tail -1)"

split_part="$T/split/popup – part 1 (page 1).pdf"
[ -f "$split_part" ] || fail "no split part: $(ls "$T/split")"
split_form_part="$T/split-form/popup-form – part 1 (page 1).pdf"
[ -f "$split_form_part" ] || fail "no split part of the form: $(ls "$T/split-form")"
for f in "$T"/{inserted,again,form-page,combined,flat,inherited-page,popup-page,popup-form-page,popup-inserted}.pdf "$T"/split/*.pdf "$T"/split-form/*.pdf; do
  qpdf --check "$f" >/dev/null || fail "$f doesn't pass qpdf --check"
  errors="$(pdfinfo "$f" 2>&1 >/dev/null)"
  [ -z "$errors" ] || fail "pdfinfo on $f: $errors"
done

# The form's fields, with their values, wherever its page went; every field of the form
# is a whole field of the file (each button's group is its parent and lists it).
fields() {  # fields FILE: the full name of each widget's field
  qpdf --json --json-key=acroform "$1" | python3 -c '
import json, sys
for f in json.load(sys.stdin)["acroform"]["fields"]:
    print(f["fullname"])' | sort
}
check_form_page() {  # check_form_page FILE PAGE
  local text
  text="$(pdftotext -f "$2" -l "$2" "$T/$1" -)"
  for word in "Form page" "Ada Lovelace" "Green"; do
    [[ "$text" == *"$word"* ]] || fail "$1 page $2 lacks “$word”: $text"
  done
}
check_form_page inserted.pdf 2
check_form_page again.pdf 1
check_form_page again.pdf 4
check_form_page form-page.pdf 1
check_form_page combined.pdf 1
[ "$(fields "$T/inserted.pdf" | cut -d' ' -f1 | tr '\n' ' ')" = "agree colour name size size " ] ||
  fail "inserted fields: $(fields "$T/inserted.pdf")"
[ "$(fields "$T/again.pdf" | wc -l)" = 10 ] || fail "the fields of both form pages: $(fields "$T/again.pdf")"
[ "$(qpdf --show-npages "$T/again.pdf")" = 4 ] || fail "again.pdf pages"
python3 - "$T/again.pdf" <<'PY' || fail "a button of again.pdf is not in its group"
import json, subprocess, sys
j = json.loads(subprocess.run(["qpdf", "--json", "--json-key=qpdf", sys.argv[1]], capture_output=True, check=True).stdout)
objects = j["qpdf"][1]
kids = 0
for key, obj in objects.items():
    d = obj.get("value")
    if not isinstance(d, dict) or d.get("/Subtype") != "/Widget" or "/Parent" not in d:
        continue
    parent = objects["obj:" + d["/Parent"]]["value"]
    assert key[4:] in parent["/Kids"], key
    kids += 1
assert kids == 4, kids
PY

# The flattened copy keeps the page's A4 box and its top line.
pdfinfo "$T/flat.pdf" | grep -q 'Page size: *595 x 842 pts' || fail "flat.pdf size: $(pdfinfo "$T/flat.pdf" | grep size)"
[[ "$(pdftotext "$T/flat.pdf" -)" == *"Top line of the A4 page"* ]] || fail "flat.pdf lost its top line"
pdfinfo "$T/inherited-page.pdf" | grep -q 'Page size: *595 x 842 pts' || fail "the extracted A4 page's size"
[[ "$(pdftotext "$T/inherited-page.pdf" -)" == *"Top line of the A4 page"* ]] || fail "the extracted A4 page's text"

# The extracted note keeps its pop-up, each naming the other, also from a file with a
# form and when its pages are inserted into another.
for f in "$T/popup-page.pdf" "$split_part" "$T/popup-form-page.pdf" "$split_form_part" "$T/popup-inserted.pdf"; do
  qpdf --json --json-key=qpdf "$f" | python3 -c '
import json, sys
objects = json.load(sys.stdin)["qpdf"][1]
annots = {k[4:]: o["value"] for k, o in objects.items() if isinstance(o.get("value"), dict) and o["value"].get("/Type") == "/Annot"}
popup = [k for k, a in annots.items() if a["/Subtype"] == "/Popup"]
note = [k for k, a in annots.items() if a["/Subtype"] == "/Text"]
assert len(popup) == 1 and len(note) == 1, annots
assert annots[popup[0]]["/Parent"] == note[0] and annots[note[0]]["/Popup"] == popup[0], annots' ||
    fail "$f: the note and its pop-up"
done
echo ok
