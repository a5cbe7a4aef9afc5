#!/usr/bin/env bash
# Input on the page acts or says why it cannot, and does nothing more than it should: a
# highlight swept right after a long document opens is kept; the press that closes a
# note's popup makes no second note; Esc on an Export card is its Cancel and leaves the
# tab open; Esc closes a form's open choice list.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 420
need qpdf

"$prog" --make-sample "$T/long.pdf" 10000 >/dev/null
text_pdf "$T/line.pdf" Helvetica "Public line stays here" 700

# A one-page form with a combo box (choices One, Two and Three).
PYTHONPATH="$(dirname "$0")/lib" python3 - "$T/choice.pdf" <<'PY'
import sys
from pdf_objects import write_pdf
objs = [b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
        b"<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (Colour) /Opt [(One) (Two) (Three)] /V (One)"
        b" /Rect [72 600 272 624] /P 3 0 R /F 4 /DA (/Helv 12 Tf 0 g) >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
write_pdf(sys.argv[1], objs)
PY

# 1. The sweep comes before the document's markup has been read.
cat >"$T/long.txt" <<SCRIPT
mode annotate
tool highlight
drag 60 740 400 740
save $T/long-saved.pdf
print-annots
quit
SCRIPT
run_automation "$T/long.txt" "$T/long" "$T/long.pdf" >"$T/long.out" ||
  { cat "$T/long.out" "$T/long/stderr" >&2; fail "the program did not end cleanly (long document)"; }
grep -q '^automation: save ok' "$T/long.out" || fail "the long document was not saved: $(cat "$T/long.out")"
highlights="$(qpdf --json "$T/long-saved.pdf" | grep -c '"/Subtype": "/Highlight"' || true)"
[ "$highlights" = 1 ] || fail "the saved long document holds $highlights highlights, not 1"

# 2. A note, typed into and closed by a press on the page outside its popup: one note.
cat >"$T/note.txt" <<SCRIPT
wait-rendered
mode annotate
tool note
click 300 500
type Hello
click 450 300
print-annots
print-state
quit
SCRIPT
run_automation "$T/note.txt" "$T/note" "$T/line.pdf" >"$T/note.out" ||
  { cat "$T/note.out" "$T/note/stderr" >&2; fail "the program did not end cleanly (note)"; }
notes="$(grep -c '^annot page=1 index=[0-9]* Text ' "$T/note.out" || true)"
[ "$notes" = 1 ] || fail "closing the note's popup left $notes notes: $(grep '^annot ' "$T/note.out")"
grep -q '^annot page=1 index=0 Text .* text=Hello$' "$T/note.out" || fail "the note lost its text: $(cat "$T/note.out")"
grep -q ' undo=Some("Edit Note") ' "$T/note.out" || fail "the last step is not the note's: $(grep '^tab ' "$T/note.out")"

# 3. Esc on an Export card, then Esc on an open choice list (the second Esc in each
# case goes on to the common chain: Fill & Sign back to View).
cat >"$T/escape.txt" <<SCRIPT
wait-rendered
export-panel flatten
key Escape
print-state
mode fill
edit-field Colour
key Escape
key Escape
print-state
quit
SCRIPT
run_automation "$T/escape.txt" "$T/escape" "$T/choice.pdf" >"$T/escape.out" ||
  { cat "$T/escape.out" "$T/escape/stderr" >&2; fail "the program did not end cleanly (Esc)"; }
states="$(grep -E '^tab ' "$T/escape.out" || true)"
grep -q '^tab 0\* choice.pdf mode=View ' <<<"$(sed -n 1p <<<"$states")" || fail "Esc on the Export card closed the tab: $states"
grep -q '^tab 0\* choice.pdf mode=View ' <<<"$(sed -n 2p <<<"$states")" ||
  fail "Esc did not close the choice list (the next Esc should leave Fill & Sign): $states"
echo ok
