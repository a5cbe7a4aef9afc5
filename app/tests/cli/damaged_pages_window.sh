#!/usr/bin/env bash
# Damaged files in the window. A page PDFium counts but cannot load is drawn at once as
# a stand-in that says so (the wait for the pages on screen ends without running out);
# where the core's library reads the file, a repair is offered whose result draws and
# searches, as an undoable change that leaves the file itself alone until it is saved;
# a page tree that loops is built anew by the repair. A page tree whose second node
# lists the root again among its pages has PDFium show a page the tree comes back to in
# place of the last one: every page of it loads, yet the repair is offered, and the
# repaired file, saved, has the pages the tree lists, each once, in order. A file PDFium
# refuses outright
# while the core's library reads it offers a repaired copy, opened as the file's
# document marked changed. Copies of damaged pages (the flattened copy, Print to PDF,
# Extract, Split) are refused with a plain sentence, leaving the file at their target
# as it was, or are whole: qpdf checks them clean and every page has its text.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 690
need qpdf
need pdftotext poppler-utils

# damaged_pdf KIND PATH: one US Letter page showing "Potato"; KIND "xref": the page's
# cross-reference entry points 7 bytes past it; "loop": the page tree's first kid is a
# /Pages node whose kid is the root again; "header": the file's header is broken;
# "missing": a second page is counted whose object isn't in the file.
damaged_pdf() {
  PYTHONPATH="$(dirname "$0")/lib" python3 - "$1" "$2" <<'PY'
import sys
from pdf_objects import write_pdf
kind, path = sys.argv[1], sys.argv[2]
content = b"BT /F1 24 Tf 72 600 Td (Potato) Tj ET"
objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [%s] /Count %d >>" % ({"loop": b"6 0 R 3 0 R", "missing": b"3 0 R 7 0 R"}.get(kind, b"3 0 R"),
                                                     2 if kind == "missing" else 1),
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
if kind == "loop":
    objs.append(b"<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>")
write_pdf(path, objs)
data = open(path, "rb").read()
if kind == "xref":
    entry = data.index(b"\nxref\n") + len(b"\nxref\n0 6\n") + 3 * 20  # object 3's entry
    data = data[:entry] + b"%010d" % (int(data[entry:entry + 10]) + 7) + data[entry + 10:]
if kind == "header":
    data = b"%PDX" + data[4:]
open(path, "wb").write(data)
PY
}
for kind in xref loop header missing; do damaged_pdf "$kind" "$T/$kind.pdf"; cp "$T/$kind.pdf" "$T/$kind.orig"; done

# Standard output of the script run on the files, failing on a run that does not end
# cleanly or a wait for drawn pages that ran out.
run() {
  local name="$1"; shift
  local out
  out="$(run_automation "$T/$name.txt" "$T/$name" "$@")" ||
    { echo "$out" >&2; cat "$T/$name/stderr" >&2; fail "$name: the program did not end cleanly"; }
  grep -q "automation: quit" <<<"$out" || { echo "$out" >&2; fail "$name: the script did not reach quit"; }
  ! grep -q "timed out" <<<"$out" || { echo "$out" >&2; fail "$name: a wait ran out"; }
  echo "$out"
}
expect() {  # expect OUTPUT NAME PATTERN…: each pattern is a whole line of the output
  local out="$1" name="$2"; shift 2
  for p in "$@"; do grep -qxE "$p" <<<"$out" || { echo "$out" >&2; fail "$name: no line $p"; }; done
}

# A page whose cross-reference entry is off and one whose page tree loops back to its
# root: the same offer, repair, drawn page, search and undo.
for kind in xref loop; do
  cat > "$T/$kind.txt" <<SCRIPT
wait-rendered
wait-shows not drawn pages=1
wait-shows banner repair:
print-state
repair
wait-rendered
print-state
print-text 1
search Potato
wait-search
print-state
undo
wait-rendered
wait-shows not drawn pages=1
quit
SCRIPT
  out="$(run "$kind" "$T/$kind.pdf")"
  expect "$out" "$kind" \
    'automation: wait-shows: not drawn pages=1' \
    'automation: wait-shows: banner repair: This page is damaged, but the PDF can be repaired\.' \
    "tab 0\\* $kind\\.pdf mode=View page=1/1 .* dirty=false undo=None .*" \
    "tab 0\\* $kind\\.pdf mode=View page=1/1 .* dirty=true undo=Some\\(\"Repair\"\\) matches=0 .*" \
    'text 1: Potato' \
    "tab 0\\* $kind\\.pdf mode=View page=1/1 .* matches=1 .*"
  [ "$(grep -c 'wait-shows: not drawn pages=1' <<<"$out")" = 2 ] || { echo "$out" >&2; fail "$kind: undo did not bring the damage back"; }
  cmp -s "$T/$kind.pdf" "$T/$kind.orig" || fail "$kind: the repair wrote over the file before it was saved"
done

# root -> [page 1, node], node -> [blank page, page 2, root, page 3]
PYTHONPATH="$(dirname "$0")/lib" python3 - "$T/tree.pdf" <<'PY'
import sys
from pdf_objects import write_pdf
def content(text):
    c = b"BT /F1 24 Tf 72 600 Td (%s) Tj ET" % text if text else b""
    return b"<< /Length %d >>\nstream\n%s\nendstream" % (len(c), c)
def page(parent, contents):
    return (b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
            b"/Contents %d 0 R >>" % (parent, contents))
write_pdf(sys.argv[1], [b"<< /Type /Catalog /Pages 2 0 R >>",
                        b"<< /Type /Pages /Kids [5 0 R 4 0 R] /Count 4 >>",
                        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                        b"<< /Type /Pages /Parent 2 0 R /Kids [6 0 R 7 0 R 2 0 R 8 0 R] /Count 3 >>",
                        page(2, 9), page(4, 10), page(4, 11), page(4, 12),
                        content(b"Pumpkin one"), content(None), content(b"Pumpkin two"), content(b"Pumpkin three")])
PY
cat > "$T/tree.txt" <<SCRIPT
wait-rendered
wait-shows banner repair:
print-state
repair
wait-rendered
wait-status This PDF was damaged and has been repaired\\.
print-state
print-text 1
print-text 2
print-text 3
print-text 4
key ctrl S
wait-status ^Saved\$
quit
SCRIPT
out="$(run tree "$T/tree.pdf")"
expect "$out" tree \
  'automation: wait-shows: banner repair: This PDF’s page list is damaged, but the PDF can be repaired\.' \
  'tab 0\* tree\.pdf mode=View page=1/4 .* dirty=false undo=None .*' \
  'tab 0\* tree\.pdf mode=View page=1/4 .* dirty=true undo=Some\("Repair"\) .*' \
  'text 1: Pumpkin one' 'text 2: ?' 'text 3: Pumpkin two' 'text 4: Pumpkin three'
# The saved file: the tree's four pages in order, read by other programs too.
[ "$(qpdf --show-npages "$T/tree.pdf")" = 4 ] || fail "the saved repair: $(qpdf --show-npages "$T/tree.pdf" 2>&1)"
qpdf --check "$T/tree.pdf" >/dev/null 2>&1 || fail "the saved repair: $(qpdf --check "$T/tree.pdf" 2>&1)"
pages=""
for n in 1 2 3 4; do pages+="$(pdftotext -f "$n" -l "$n" "$T/tree.pdf" - | tr -d '\f' | tr -s ' \n' ' ' | sed 's/ *$//')|"; done
[ "$pages" = "Pumpkin one||Pumpkin two|Pumpkin three|" ] || fail "the saved repair's pages: $pages"

# The damaged-page table: each copy of a file whose page can't be loaded as it is, over a
# file already at its target. A copy refused says so in a sentence and leaves the old
# file byte for byte; a copy written reads clean and every page of it has its text. No
# line names the libraries the program is built on.
for kind in xref missing; do
  pages="$([ "$kind" = missing ] && echo 2 || echo 1)"
  mkdir -p "$T/$kind-split"
  for target in "$kind-flat.pdf" "$kind-printed.pdf" "$kind-extract.pdf" "$kind-split/$kind – part 1 (page 1).pdf"; do
    echo "kept $target" > "$T/$target"
  done
  cat > "$T/$kind-copies.txt" <<SCRIPT
wait-rendered
flatten-save $T/$kind-flat.pdf
print-to $T/$kind-printed.pdf
mode pages
select-pages 1-$pages
extract $T/$kind-extract.pdf
split-every 1 $T/$kind-split
quit
SCRIPT
  out="$(run "$kind-copies" "$T/$kind.pdf")"
  ! grep -iE 'pdfium|qpdf' <<<"$out" || fail "$kind: a line names a library"
  ! ls -A "$T" "$T/$kind-split" | grep -qE '\.(saving|printing)$' || fail "$kind: a temporary file was left"
  for target in "$T/$kind-flat.pdf" "$T/$kind-printed.pdf" "$T/$kind-extract.pdf" "$T/$kind-split/"*.pdf; do
    if [ "$(cat "$target")" = "kept ${target#"$T/"}" ]; then
      # Refused: the answer is a sentence, not a success.
      continue
    fi
    qpdf --check "$target" >/dev/null 2>&1 || fail "$kind: $target doesn’t check clean: $(qpdf --check "$target" 2>&1 | tail -3)"
    n="$(qpdf --show-npages "$target")"
    for ((p = 1; p <= n; p++)); do
      [ -n "$(pdftotext -f "$p" -l "$p" "$target" - | tr -d ' \n\f')" ] || fail "$kind: page $p of $target has no text"
    done
  done
  # What was said of each: a refusal never reads as a save.
  if [ "$(cat "$T/$kind-flat.pdf")" = "kept $kind-flat.pdf" ]; then
    ! grep -q "^automation: Saved $kind-flat.pdf" <<<"$out" || fail "$kind: a refused flattened copy said Saved"
  fi
  if [ "$(cat "$T/$kind-printed.pdf")" = "kept $kind-printed.pdf" ]; then
    ! grep -q "^automation: printed" <<<"$out" || fail "$kind: a refused print said printed"
  fi
done
# The page that doesn't load at all: the flattened copy, the print and the extract name
# it and point at Repair.
expect "$out" missing \
  'automation: flatten-save failed: The flattened copy couldn’t be made: page 2 is damaged and can’t be read\. Repair the PDF from that page’s banner, then make the copy again\.' \
  'automation: print-to failed: Page 2 is damaged and can’t be read\. Repair the PDF from that page’s banner, then print again\.' \
  'automation: extract failed: The file wasn’t saved: Page 2 is damaged and can’t be read\. Repair the PDF from that page’s banner, then try again\. The original is unchanged\.'

cat > "$T/header.txt" <<SCRIPT
open $T/header.pdf
repair
wait-rendered
wait-status This PDF was damaged and has been repaired\\.
print-state
print-text 1
quit
SCRIPT
out="$(run header)"
expect "$out" header \
  'alert: “header\.pdf” couldn’t be opened: This file isn’t a PDF, or it is damaged\. A repaired copy of it can be opened\.' \
  'tab 0\* header\.pdf mode=View page=1/1 .* dirty=true .*' \
  'text 1: Potato'
cmp -s "$T/header.pdf" "$T/header.orig" || fail "the repaired copy was written over the file"
echo ok
