#!/usr/bin/env bash
# Annotate mode in the window through the automation: a highlight swept over a line of
# text, saved and undone; a note added, typed into and closed by a click outside it; a
# text box typed and added with Enter; the R key and Delete; a recolour; an unknown tool
# refused. A note another program wrote without an appearance, clicked on its icon and
# given new text: the saved file differs only in its /Contents and /M, and is drawn as
# before.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 310
need pdftotext poppler-utils
need pdftoppm poppler-utils
need qpdf

text_pdf "$T/line.pdf" Helvetica "Public line stays here" 700

cat > "$T/script.txt" <<SCRIPT
wait-rendered
mode annotate
tool highlight
drag 70 704 260 704
print-annots
save $T/saved.pdf
undo
print-annots
print-state
tool NOTE
click 300 500
type Hello
click -30 500
print-state
print-annots
tool text
click 100 600
type Hi there
key Enter
print-state
key R
drag 300 560 400 620
print-state
select-annot 1 0
key Delete
print-state
select-annot 1 1
colour Blue
print-state
tool sparkle
quit
SCRIPT

run_automation "$T/script.txt" "$T/run" "$T/line.pdf" >"$T/out" ||
  { cat "$T/out" "$T/run/stderr" >&2; fail "the program did not end cleanly"; }
out="$(cat "$T/out")"
annots="$(grep '^annot ' <<<"$out" || true)"
first="$(sed -n 1p <<<"$annots")"
grep -q '^annot page=1 index=0 Highlight rect=.* color=\[1.00 0.83 0.00\] width=1 ap=true ' <<<"$first" \
  || fail "no highlight after the sweep: $annots"
# Each reader's whole output is taken first: with pipefail, a grep -q that stops at its
# match can leave the writer killed by SIGPIPE, and the pipe would count as failed.
grep -q "Public line stays here" <<<"$(pdftotext "$T/saved.pdf" -)" || fail "pdftotext lost the text"
grep -q '"/Subtype": "/Highlight"' <<<"$(qpdf --json "$T/saved.pdf")" || fail "qpdf sees no highlight in the saved file"
states="$(grep -E '^tab 0\* ' <<<"$out" || true)"
grep -q ' undo=None ' <<<"$(sed -n 1p <<<"$states")" || fail "undo left a step: $states"
[ "$(grep -c '^annot ' <<<"$out")" = 2 ] || fail "undo did not remove the highlight, or the note is missing: $annots"
grep -q ' undo=Some("Edit Note") ' <<<"$(sed -n 2p <<<"$states")" || fail "no Edit Note step: $states"
grep -q '^annot page=1 index=0 Text .* text=Hello$' <<<"$annots" || fail "the note did not keep its text: $annots"
grep -q ' undo=Some("Add Text") ' <<<"$(sed -n 3p <<<"$states")" || fail "Enter did not add the text box: $states"
grep -q ' undo=Some("Rectangle") ' <<<"$(sed -n 4p <<<"$states")" || fail "R and a drag drew no rectangle: $states"
grep -q ' undo=Some("Delete Note") ' <<<"$(sed -n 5p <<<"$states")" || fail "Delete removed no note: $states"
grep -q ' undo=Some("Change Colour") ' <<<"$(sed -n 6p <<<"$states")" || fail "colour did not recolour: $states"
grep -qx 'automation: selected page=1 index=0 (Text): Hello' <<<"$out" || fail "select-annot: $(grep selected <<<"$out")"
grep -qx 'automation: tool failed: no tool sparkle' <<<"$out" || fail "no error for an unknown tool"

# The note's rectangle is 2.8 points and given top first; PDFium draws its icon, 20
# points square, up and right from the rectangle's first corner (170.08, 785.2). The
# click lands on the icon, well away from the rectangle.
PYTHONPATH="$(dirname "$0")/lib" python3 - "$T/note.pdf" <<'PY'
import sys
from pdf_objects import write_pdf
objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]"
        b" /Annots [<< /Type /Annot /Subtype /Text /Rect [170.08 785.2 172.91 782.36] /Contents (note) /F 4 >>] >>"]
write_pdf(sys.argv[1], objs)
PY
cat > "$T/note-script.txt" <<SCRIPT
wait-rendered
mode annotate
click 186 790
type more
click -30 500
print-state
save $T/note-saved.pdf
quit
SCRIPT
run_automation "$T/note-script.txt" "$T/run-note" "$T/note.pdf" >"$T/note-out" ||
  { cat "$T/note-out" "$T/run-note/stderr" >&2; fail "the program did not end cleanly with the note"; }
grep -q '^tab 0\* note\.pdf .* undo=Some("Edit Note") ' "$T/note-out" || fail "the note's text was not changed: $(cat "$T/note-out")"
grep -qx "automation: save ok" "$T/note-out" || fail "the note's save: $(cat "$T/note-out")"
note_written() {
  qpdf --qdf --object-streams=disable "$1" - | sed -n '1,/^xref$/p' | grep -av '^%% Original object ID\|^ */Contents (\|^ */M ('
}
grep -qE '/Contents \((morenote|notemore)\)' <<<"$(qpdf --qdf --object-streams=disable "$T/note-saved.pdf" -)" ||
  fail "no new text in the saved note"
[ "$(note_written "$T/note.pdf")" = "$(note_written "$T/note-saved.pdf")" ] ||
  fail "the note changed more than its text: $(diff -a <(note_written "$T/note.pdf") <(note_written "$T/note-saved.pdf"))"
pdftoppm -r 72 "$T/note.pdf" >"$T/note-before.ppm"
pdftoppm -r 72 "$T/note-saved.pdf" >"$T/note-after.ppm"
cmp -s "$T/note-before.ppm" "$T/note-after.ppm" || fail "poppler draws the note otherwise after its text changed"
echo ok
