#!/usr/bin/env bash
# Pages from hostile or damaged files in the window: content that decompresses to
# gigabytes is neither held nor drawn (the window keeps answering and stays under a
# gigabyte), page boxes that are empty, reversed, not numbers or beyond any paper
# are laid out, zoomed, drawn, shown as thumbnails and placed on without a crash, and
# small files that would cost minutes or gigabytes (millions of operators, forms that
# fan out, form fields listed along millions of paths, a looping page tree, an image
# matrix of a billion, an image declaring a billion pixels) are drawn, searched, printed
# and flattened within bounds. A page held back, an empty file and a file that can't be
# reached are refused with a sentence that says why; forms that draw themselves are shown
# as a stand-in that says why, and another tab's unsaved change is saved afterwards.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 660
need /usr/bin/time time

# bomb_pdf PATH SPACES: one page that draws a blue square and then has SPACES spaces of
# content, compressed twice. The spaces after the first are fixed-code deflate copies of
# 258 bytes at distance 1, 13 bits each: eight fill 13 bytes, so the inner stream is the
# same 13 bytes over and over and is made at once, however large the content.
bomb_pdf() {
  PYTHONPATH="$(dirname "$0")/lib" python3 - "$1" "$2" <<'PY'
import sys, zlib
from pdf_objects import write_pdf
path, spaces = sys.argv[1], int(sys.argv[2])
prefix = b"0 0 1 rg 72 600 200 100 re f\n "
bits = []
def put(value, n): bits.extend((value >> i) & 1 for i in range(n))         # values: low bit first
def code(value, n): bits.extend((value >> (n - 1 - i)) & 1 for i in range(n))  # codes: high bit first
put(0, 1); put(1, 2)                      # a block with the fixed codes, not the last
for _ in range(16): code(0b11000101, 8); code(0, 5)  # length 258, distance 1
code(0, 7)                                # end of block
put(1, 1); put(1, 2); code(0, 7)          # the last block, empty
bits += [0] * (-len(bits) % 8)
b = bytes(sum(bits[i + j] << j for j in range(8)) for i in range(0, len(bits), 8))
repeats = max(1, (spaces - 1) // (258 * 8) - 1)
head = zlib.compressobj(9, zlib.DEFLATED, -15)
raw = head.compress(prefix) + head.flush(zlib.Z_SYNC_FLUSH) + b[:1] + b[1:14] * (repeats - 1) + b[1:]
# The text's checksum: n more bytes of value c after (a, s) add c*n to a and
# n*a + c*n*(n+1)/2 to s.
n = (repeats + 1) * 8 * 258
a0 = zlib.adler32(prefix)
a, s = a0 & 0xffff, a0 >> 16
s = (s + n * a + 32 * n * (n + 1) // 2) % 65521
a = (a + 32 * n) % 65521
body = zlib.compress(b"\x78\x01" + raw + ((s << 16) | a).to_bytes(4, "big"), 9)
objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        b"<< /Length %d /Filter [/FlateDecode /FlateDecode] >>\nstream\n" % len(body) + body + b"\nendstream"]
write_pdf(path, objs)
PY
}

# boxes_pdf PATH: a page per damaged box, between two good ones.
boxes_pdf() {
  PYTHONPATH="$(dirname "$0")/lib" python3 - "$1" <<'PY'
import sys
from pdf_objects import write_pdf
boxes = ["/MediaBox [0 0 612 792]",
         "/MediaBox [0 0 0 0]",
         "/MediaBox [0 0 -612 -792]",
         "/MediaBox [0 0 nan nan]",
         "/MediaBox [0 0 %s 792]" % ("9" * 60),
         "/MediaBox [0 0 612 %s] /Rotate 90" % ("9" * 45),
         "/MediaBox [0 0 612 792] /CropBox [0 0 0 0]",
         "/MediaBox [0 0 0.0001 0.0001]",
         "/MediaBox [0 0 612 792]"]
n = len(boxes)
objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % (4 + i) for i in range(n)).encode(), n),
        b"<< /Length 29 >>\nstream\n0 0 1 rg 10 10 100 100 re f\n\nendstream"]
objs += [b"<< /Type /Page /Parent 2 0 R %s /Contents 3 0 R >>" % box.encode() for box in boxes]
write_pdf(sys.argv[1], objs)
PY
}

# run_measured SCRIPT DIR FILE: like run_automation, with the program's peak memory in
# kilobytes written to DIR/peak.
run_measured() {
  local script="$1" dir="$2"; shift 2
  mkdir -p "$dir"
  NORVANE_AUTOMATION="$script" NORVANE_CACHE_DIR="$dir/cache" NORVANE_DATA_DIR="$dir/data" \
    in_display 1920x1080 /usr/bin/time -f %M -o "$dir/peak" "$prog" "$@" 2>"$dir/stderr"
}

# 3 GB of spaces in a file of a few tens of kilobytes.
bomb_pdf "$T/bomb.pdf" 3000000000
[ "$(stat -c %s "$T/bomb.pdf")" -lt 100000 ] || fail "the bomb fixture is not small"

cat > "$T/bomb.txt" <<SCRIPT
open $T/bomb.pdf
print-state
print-text 1
zoom 200%
print-state
mode pages
mode view
print-images 1
print-state
quit
SCRIPT
run_measured "$T/bomb.txt" "$T/bomb" "$T/bomb.pdf" >"$T/bomb.out" ||
  { cat "$T/bomb.out" "$T/bomb/stderr" >&2; fail "the program did not end cleanly on the bomb"; }
out="$(cat "$T/bomb.out")"
[ "$(grep -c '^tab 0\* bomb.pdf mode=View page=1/1 ' <<<"$out")" = 3 ] || { echo "$out" >&2; fail "bomb state lines"; }
grep -qx 'automation: print-images failed: page couldn'"'"'t be inspected' <<<"$out" ||
  { echo "$out" >&2; fail "the page's images were read"; }
peak="$(cat "$T/bomb/peak")"
[ "$peak" -lt 1048576 ] || fail "peak memory on the bomb: $peak kB"

boxes_pdf "$T/boxes.pdf"
cat > "$T/boxes.txt" <<SCRIPT
open $T/boxes.pdf
print-state
zoom fit-page
page 4
zoom fit-width
page 6
layout two
wait-rendered
layout continuous
page 9
print-state
mode pages
thumb-size 200
mode fill
place-check 100 100 2
place-check 100 100 5
place-check 100 100 6
commit
print-state
quit
SCRIPT
run_automation "$T/boxes.txt" "$T/boxes" "$T/boxes.pdf" >"$T/boxes.out" ||
  { cat "$T/boxes.out" "$T/boxes/stderr" >&2; fail "the program did not end cleanly on the damaged boxes"; }
out="$(cat "$T/boxes.out")"
states="$(grep '^tab 0\* boxes.pdf ' <<<"$out" || true)"
[ "$(grep -c . <<<"$states")" = 3 ] || { echo "$out" >&2; fail "box state lines"; }
[[ "$(sed -n 2p <<<"$states")" == *" page=9/9 "* ]] || { echo "$out" >&2; fail "the last page was not reached"; }

# One row a case: the fixture, the peak memory allowed in megabytes, the script after
# the file opened (lines split at ";") and the lines its output must hold (split at "@").
# In every case the first page is asked for and drawn, and the print-state after it
# comes within 5 seconds of the wait.
python3 "$(dirname "$0")/lib/deep_fields_pdf.py" "$T/fields.pdf" 26
for kind in operators forms parents matrix pixels; do
  PYTHONPATH="$(dirname "$0")/lib" python3 "$(dirname "$0")/lib/hostile_pdf.py" "$kind" "$T/$kind.pdf"
  [ "$(stat -c %s "$T/$kind.pdf")" -lt 100000 ] || fail "the $kind fixture is not small"
done
while IFS='|' read -r kind limit steps expected; do
  [ -n "$kind" ] || continue
  { echo "open $T/$kind.pdf"; echo wait-rendered; echo print-state; tr ';' '\n' <<<"$steps"; echo quit; } \
    >"$T/$kind.txt"
  run_measured "$T/$kind.txt" "$T/$kind" "$T/$kind.pdf" | while IFS= read -r line; do
    printf '%s %s\n' "$(date +%s.%N)" "$line"; done >"$T/$kind.out" ||
    { cat "$T/$kind.out" "$T/$kind/stderr" >&2; fail "the program did not end cleanly on $kind"; }
  out="$(cut -d' ' -f2- "$T/$kind.out")"
  grep -q "^tab 0\* $kind.pdf mode=View page=1/1 " <<<"$out" || { echo "$out" >&2; fail "$kind: no state line"; }
  ! grep -q '^automation: wait-.* failed' <<<"$out" || { echo "$out" >&2; fail "$kind: a wait failed"; }
  while IFS= read -r want; do
    grep -qxF "$want" <<<"$out" || { echo "$out" >&2; fail "$kind: no line '$want'"; }
  done < <(tr '@' '\n' <<<"$expected")
  python3 - "$T/$kind.out" <<'PY2' || fail "$kind: the first page took too long: $(cat "$T/$kind.out")"
import sys
lines = [l.rstrip("\n").split(" ", 1) for l in open(sys.argv[1])]
asked = next(float(t) for t, l in lines if l == "automation: wait-rendered")
state = next(float(t) for t, l in lines if float(t) >= asked and l == "automation: print-state")
assert state - asked < 5, state - asked
PY2
  peak="$(cat "$T/$kind/peak")"
  [ "$peak" -lt $((limit * 1024)) ] || fail "peak memory on $kind: $peak kB"
done <<TABLE
operators|1024|print-images 1|automation: print-images failed: page couldn't be inspected
forms|1024|print-images 1|automation: 0 images on page 1
fields|1024|wait-status Form filling is off;search deep;wait-search;print-state|automation: wait-status Form filling is off
parents|1024|print-to $T/parents-printed.pdf;flatten-save $T/parents-flat.pdf|automation: printed 1 pages; the PDF reads back with 1 pages@automation: Saved parents-flat.pdf. Its markup can’t be moved or changed.
matrix|300|mode edit;edit-tool image;wait-rendered;print-state|automation: tool Image
pixels|1024|zoom 400%;wait-rendered;print-to $T/pixels-printed.pdf|automation: printed 1 pages; the PDF reads back with 1 pages
TABLE

# Where a page or a file can't be used, the sentence says why, in one run on the
# document whose page the content guard holds back. One row a case: the automation line
# and the line it must give. A print or a copy refused leaves the file at its target.
: >"$T/empty.pdf"
ln -s loop.pdf "$T/loop.pdf"
echo kept >"$T/held-printed.pdf"
cat >"$T/why.table" <<TABLE
print-to $T/held-printed.pdf|automation: print-to failed: Page 1 can’t be shown: its content has more than 8 million drawing operations.
flatten-save $T/held-flat.pdf|automation: flatten-save failed: The flattened copy couldn’t be made: page 1 can’t be shown: its content has more than 8 million drawing operations.
open $T/empty.pdf|alert: “empty.pdf” couldn’t be opened: empty.pdf is empty.
insert-file $T/missing.pdf 1|automation: insert-file failed: $T/missing.pdf doesn’t exist.
insert-file $T/loop.pdf 1|automation: insert-file failed: $T/loop.pdf is a link that points to itself or loops.
TABLE
{ echo "open $T/operators.pdf"; cut -d'|' -f1 "$T/why.table"; echo print-state; echo quit; } >"$T/why.txt"
run_automation "$T/why.txt" "$T/why" >"$T/why.out" ||
  { cat "$T/why.out" "$T/why/stderr" >&2; fail "the program did not end cleanly on the refusals"; }
while IFS='|' read -r step want; do
  grep -qxF "$want" "$T/why.out" || { cat "$T/why.out" >&2; fail "$step: no line '$want'"; }
done <"$T/why.table"
[ "$(grep -c '^tab ' "$T/why.out")" = 1 ] && grep -q '^tab 0\* operators.pdf mode=View page=1/1 ' "$T/why.out" ||
  { cat "$T/why.out" >&2; fail "refusals: not one tab of one page"; }
[ "$(cat "$T/held-printed.pdf")" = kept ] || fail "the refused print changed the file at its target"
[ ! -e "$T/held-flat.pdf" ] || fail "the refused flattened copy was written"

# Forms that draw themselves (by their own name, through a second name, two forms
# drawing each other), opened while another tab holds an unsaved change: each opens
# within 2 seconds showing a stand-in with its line across the middle, nothing reads
# the page (the page image export says why), the whole run stays under a gigabyte, and
# the other tab's change is saved and whole.
tiny_pdf "$T/three.pdf" 3
cycles="selfform renamed formpair patternform glyphform maskgroup appearance"
ncycles=7
{
  echo "open $T/three.pdf"; echo wait-rendered; echo "mode pages"; echo "insert-blank 1"; echo "mode view"
  for kind in $cycles; do
    PYTHONPATH="$(dirname "$0")/lib" python3 "$(dirname "$0")/lib/hostile_pdf.py" "$kind" "$T/$kind.pdf"
    echo "open $T/$kind.pdf"; echo wait-rendered; echo print-state; echo "zoom fit-page"; echo wait-rendered
    echo "snapshot $T/$kind.bmp"; echo "print-images 1"; echo "export-images png 72 $T/$kind-images"; echo close-dialogs
  done
  echo "key ctrl Tab"; echo wait-rendered; echo print-state; echo "save $T/three-saved.pdf"; echo quit
} >"$T/cycles.txt"
run_measured "$T/cycles.txt" "$T/cycles" | while IFS= read -r line; do
  printf '%s %s\n' "$(date +%s.%N)" "$line"; done >"$T/cycles.out" ||
  { cat "$T/cycles.out" "$T/cycles/stderr" >&2; fail "the program did not end cleanly on forms that draw themselves"; }
out="$(cut -d' ' -f2- "$T/cycles.out")"
for want in "automation: blank page 2" \
  "automation: print-images failed: page couldn't be inspected" \
  "automation: save ok"; do
  grep -qxF "$want" <<<"$out" || { echo "$out" >&2; fail "forms that draw themselves: no line '$want'"; }
done
for kind in $cycles; do
  grep -q "^tab [0-9]\* $kind.pdf mode=View page=1/1 " <<<"$out" || { echo "$out" >&2; fail "$kind: no state line"; }
done
[ "$(grep -c '^alert: .* The page couldn’t be loaded: a form in its content draws itself without end\.$' <<<"$out")" = $ncycles ] ||
  { echo "$out" >&2; fail "the page images did not say why"; }
[ "$(grep -c "^automation: print-images failed: page couldn't be inspected$" <<<"$out")" = $ncycles ] ||
  { echo "$out" >&2; fail "a page whose form draws itself was inspected"; }
! grep -q '^automation: wait-.* failed' <<<"$out" || { echo "$out" >&2; fail "forms that draw themselves: a wait failed"; }
grep -q '^tab 0\* three\.pdf mode=View page=[0-9]/4 .* dirty=true undo=Some("Insert Page") ' <<<"$out" ||
  { echo "$out" >&2; fail "the other tab lost its unsaved change"; }
PYTHONPATH="$(dirname "$0")/lib" python3 - "$T/cycles.out" "$T" $cycles <<'PY' || fail "forms that draw themselves: $(cat "$T/cycles.out")"
import sys
from stand_in import page_is_stand_in
lines = [l.rstrip("\n").split(" ", 1) for l in open(sys.argv[1])]
for kind in sys.argv[3:]:
    # From the open to the state line after the first page was drawn: well under a second
    # on a quiet machine; the bound only tells a page that was measured from one that was
    # drawn (minutes, gigabytes), and leaves a loaded machine its time.
    opened = next(i for i, (t, l) in enumerate(lines) if l == "automation: open %s/%s.pdf" % (sys.argv[2], kind))
    state = next(float(t) for t, l in lines[opened:] if l == "automation: print-state")
    assert state - float(lines[opened][0]) < 30, (kind, state - float(lines[opened][0]))
    # The page on screen is a white stand-in with its line of text across the middle,
    # not the red square the page's content starts with.
    shown, detail = page_is_stand_in("%s/%s.bmp" % (sys.argv[2], kind))
    assert shown, (kind, detail)
# The other tab's save, asked for after the last of them was on screen, answers within 5 s.
saved = next(i for i, (t, l) in enumerate(lines) if l.startswith("automation: save "))
done = next(float(t) for t, l in lines[saved + 1:] if l.startswith("automation: save "))
assert done - float(lines[saved][0]) < 5, ("save", done - float(lines[saved][0]))
PY
qpdf --check "$T/three-saved.pdf" >/dev/null || fail "the other tab's saved file: $(qpdf --check "$T/three-saved.pdf")"
[ "$(qpdf --show-npages "$T/three-saved.pdf")" = 4 ] || fail "the other tab's saved file lost its inserted page"
peak="$(cat "$T/cycles/peak")"
[ "$peak" -lt 1048576 ] || fail "peak memory on forms that draw themselves: $peak kB"

# A page that takes minutes to draw with no cycle (200,000 half-transparent fills of the
# whole page) is drawn in slices: while it is still drawing, another tab's unsaved change
# is saved and another file opens, both before the page is done (their times are
# printed: a fraction of a second on a quiet machine); after the bound the page is a
# stand-in, and printing it says why.
PYTHONPATH="$(dirname "$0")/lib" python3 "$(dirname "$0")/lib/hostile_pdf.py" fills "$T/fills.pdf"
tiny_pdf "$T/later.pdf" 2
cat >"$T/slow.txt" <<SCRIPT
open $T/three.pdf
wait-rendered
mode pages
insert-blank 1
mode view
open $T/fills.pdf
wait-status Still drawing
key ctrl Tab
save $T/three-during.pdf
open $T/later.pdf
print-state
key ctrl shift Tab
wait-rendered
wait-rendered
print-to $T/fills-printed.pdf
quit
SCRIPT
run_measured "$T/slow.txt" "$T/slow" | while IFS= read -r line; do
  printf '%s %s\n' "$(date +%s.%N)" "$line"; done >"$T/slow.out" ||
  { cat "$T/slow.out" "$T/slow/stderr" >&2; fail "the program did not end cleanly on the slow page"; }
out="$(cut -d' ' -f2- "$T/slow.out")"
for want in "automation: save ok" \
  "automation: print-to failed: Page 1 can’t be shown: it takes too long to draw."; do
  grep -qxF "$want" <<<"$out" || { echo "$out" >&2; fail "the slow page: no line '$want'"; }
done
grep -q '^tab [0-9]\* later\.pdf mode=View page=1/2 ' <<<"$out" || { echo "$out" >&2; fail "later.pdf did not open"; }
[ "$(qpdf --show-npages "$T/three-during.pdf")" = 4 ] || fail "the save made while a page drew lost its page"
python3 - "$T/slow.out" "$T" <<'PY' || fail "the slow page held other work: $(cat "$T/slow.out")"
import sys
lines = [l.rstrip("\n").split(" ", 1) for l in open(sys.argv[1])]
def took(start, answer):
    i = next(i for i, (t, l) in enumerate(lines) if l == start)
    end = next(float(t) for t, l in lines[i + 1:] if l.startswith(answer))
    return end - float(lines[i][0])
save = took("automation: save %s/three-during.pdf" % sys.argv[2], "automation: save ")
opened = took("automation: open %s/later.pdf" % sys.argv[2], "automation: print-state")
print("save %.2f s, open %.2f s" % (save, opened), file=sys.stderr)
# The save and the open answered while the slow page was still drawing: its stand-in came
# only after both, when the first wait-rendered after going back to it ended (the line of
# the second). Drawing pauses while other work waits, so on a machine of any speed a page
# that held the thread would have had to finish first.
answered = next(float(t) for t, l in lines if l == "automation: print-state")
back = next(i for i, (t, l) in enumerate(lines) if l == "automation: key ctrl shift Tab")
drawn = [float(t) for t, l in lines[back + 1:] if l == "automation: wait-rendered"][1]
assert answered < drawn, (answered, drawn)
PY
# One heavy page on screen: 4,000 half-transparent fills of the whole page inside one
# form, one call the engine can't pause that takes minutes. It is drawn by the drawing
# process, so another tab's save and then an open answer, in that order, before the page
# is done. Past the bound of its drawing's CPU time the process is ended and the page is
# a stand-in, and printing it says why; drawn within it, it prints.
PYTHONPATH="$(dirname "$0")/lib" python3 "$(dirname "$0")/lib/hostile_pdf.py" formfills "$T/formfills.pdf"
cat >"$T/heavy.txt" <<SCRIPT
open $T/three.pdf
wait-rendered
mode pages
insert-blank 1
mode view
open $T/formfills.pdf
wait-status Still drawing
key ctrl Tab
save $T/three-heavy.pdf
open $T/later.pdf
print-state
key ctrl shift Tab
wait-rendered
wait-rendered
print-to $T/formfills-printed.pdf
quit
SCRIPT
run_measured "$T/heavy.txt" "$T/heavy" | while IFS= read -r line; do
  printf '%s %s\n' "$(date +%s.%N)" "$line"; done >"$T/heavy.out" ||
  { cat "$T/heavy.out" "$T/heavy/stderr" >&2; fail "the program did not end cleanly on the heavy page"; }
out="$(cut -d' ' -f2- "$T/heavy.out")"
grep -qxF "automation: save ok" <<<"$out" || { echo "$out" >&2; fail "the heavy page: the save failed"; }
# Drawn whole or given up at the bound (a slower machine), the page prints or says why.
grep -qxE "automation: (printed 1 pages; the PDF reads back with 1 pages|print-to failed: Page 1 can’t be shown: it takes too long to draw\.)" <<<"$out" ||
  { echo "$out" >&2; fail "the heavy page: no print line"; }
grep -q '^tab [0-9]\* later\.pdf mode=View page=1/2 ' <<<"$out" || { echo "$out" >&2; fail "later.pdf did not open"; }
[ "$(qpdf --show-npages "$T/three-heavy.pdf")" = 4 ] || fail "the save made while the heavy page drew lost its page"
python3 - "$T/heavy.out" "$T" <<'PY' || fail "the heavy page held other work: $(cat "$T/heavy.out")"
import sys
lines = [l.rstrip("\n").split(" ", 1) for l in open(sys.argv[1])]
def answered(start, answer):
    i = next(i for i, (t, l) in enumerate(lines) if l == start)
    return next(float(t) for t, l in lines[i + 1:] if l.startswith(answer)), float(lines[i][0])
saved, asked = answered("automation: save %s/three-heavy.pdf" % sys.argv[2], "automation: save ")
opened, _ = answered("automation: open %s/later.pdf" % sys.argv[2], "automation: print-state")
print("heavy page: save %.2f s, open %.2f s" % (saved - asked, opened - saved), file=sys.stderr)
# The save answered, then the open, and both before the heavy page was done: its stand-in
# came only when the second wait-rendered after going back to it ended.
back = next(i for i, (t, l) in enumerate(lines) if l == "automation: key ctrl shift Tab")
drawn = [float(t) for t, l in lines[back + 1:] if l == "automation: wait-rendered"][1]
assert saved <= opened < drawn, (saved, opened, drawn)
PY
echo ok
