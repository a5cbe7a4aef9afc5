#!/usr/bin/env bash
# Pages whose cost the page measure can't bound, or whose pictures need more memory than a
# page may take, opened while another tab holds an unsaved change: a shading whose
# function is a chain of 50,000 stitching functions (the engine runs out of stack on it),
# a form that draws itself behind a chain of 32 forms, an inline image of 50,000 × 50,000
# pixels, 200,000 annotations sharing one appearance. The program stays up, each page is a
# stand-in that says why (drawn apart, its crash or its memory costs it alone), nothing
# reads its text, printing it says why, and the program itself stays small. Then a page
# whose PostScript shading takes minutes draws apart, is turned meanwhile and draws again
# turned while the other tab's change is saved: the save answers before the page is done,
# the saved file is whole, and the turned page is saved turned.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 900
need /usr/bin/time time
tiny_pdf "$T/three.pdf" 3
kinds="stitching deepforms inline annots"
for kind in $kinds postscript; do
  PYTHONPATH="$(dirname "$0")/lib" python3 "$(dirname "$0")/lib/hostile_pdf.py" "$kind" "$T/$kind.pdf"
done
{
  echo "open $T/three.pdf"; echo wait-rendered; echo "mode pages"; echo "insert-blank 1"; echo "mode view"
  for kind in $kinds; do
    # Each wait ends when the page on screen is drawn or given up, or after 30 s.
    echo "open $T/$kind.pdf"; echo "zoom fit-page"; echo wait-rendered; echo wait-rendered; echo print-state
    echo "snapshot $T/$kind.bmp"; echo "print-text 1"; echo "print-to $T/$kind-printed.pdf"; echo close
  done
  # Turned while it draws: the page is not loaded for it, and draws again turned.
  echo "open $T/postscript.pdf"; echo "wait-status Still drawing"; echo "mode pages"; echo "select-pages 1"
  echo "rotate-pages right"; echo "mode view"; echo "wait-status Still drawing"; echo "key ctrl Tab"
  echo "save $T/three-saved.pdf"; echo print-state; echo "key ctrl shift Tab"; echo "wait-status Still drawing"
  echo "save $T/postscript-turned.pdf"; echo print-state; echo quit
} >"$T/script.txt"
mkdir -p "$T/run"
NORVANE_AUTOMATION="$T/script.txt" NORVANE_CACHE_DIR="$T/run/cache" NORVANE_DATA_DIR="$T/run/data" \
  in_display 1280x800 /usr/bin/time -f %M -o "$T/run/peak" "$prog" 2>"$T/run/stderr" |
  while IFS= read -r line; do printf '%s %s\n' "$(date +%s.%N)" "$line"; done >"$T/out" ||
  { cat "$T/out" "$T/run/stderr" >&2; fail "the program did not end cleanly"; }
out="$(cut -d' ' -f2- "$T/out")"
expect() {  # expect <line>: the output holds it whole
  grep -qxF -- "$1" <<<"$out" || { echo "$out" >&2; fail "no line '$1'"; }
}
for kind in $kinds; do
  grep -q "^tab 1\* $kind.pdf mode=View page=1/1 " <<<"$out" || { echo "$out" >&2; fail "$kind: no state line"; }
done
unbounded="Page 1 can’t be shown: its content is nested or intricate past what can be checked, so it is only drawn on screen."
expect "automation: print-to failed: $unbounded"
# The stitching, the deep forms and the annotations (more than the measure reads).
[ "$(grep -cxF "automation: print-to failed: $unbounded" <<<"$out")" = 3 ] ||
  { echo "$out" >&2; fail "not every unbounded page was held back from printing"; }
expect "automation: print-to failed: Page 1 can’t be shown: its pictures need too much memory to draw."
[ "$(grep -cxF "text 1: " <<<"$out")" = 4 ] || { echo "$out" >&2; fail "a page's text was read"; }
expect "automation: save ok"
grep -q '^tab 0\* three-saved\.pdf mode=View page=[0-9]/4 .* dirty=false undo=Some("Insert Page") ' <<<"$out" ||
  { echo "$out" >&2; fail "the other tab's change was not saved"; }
# The save answered while the PostScript page was still drawing: back on it, it still is.
! grep -q '^automation: wait-.* failed' <<<"$out" ||
  { echo "$out" >&2; fail "a wait failed (the PostScript page done before the other tab's save answered?)"; }
PYTHONPATH="$(dirname "$0")/lib" python3 - "$T/out" "$T" $kinds <<'PY' || fail "$(cat "$T/out")"
import sys
from stand_in import page_is_stand_in
for kind in sys.argv[3:]:
    shown, detail = page_is_stand_in("%s/%s.bmp" % (sys.argv[2], kind))
    assert shown, (kind, detail)
PY
qpdf --check "$T/three-saved.pdf" >/dev/null || fail "the saved file: $(qpdf --check "$T/three-saved.pdf")"
[ "$(qpdf --show-npages "$T/three-saved.pdf")" = 4 ] || fail "the saved file lost its inserted page"
# The PostScript page was turned, and saved so.
grep -q '^tab 1\* postscript-turned\.pdf mode=View page=1/1 .* dirty=false undo=Some("Rotate Right") ' <<<"$out" ||
  { echo "$out" >&2; fail "the PostScript page was not turned and saved"; }
qpdf --check "$T/postscript-turned.pdf" >/dev/null || fail "the turned file: $(qpdf --check "$T/postscript-turned.pdf")"
pdfinfo -f 1 -l 1 "$T/postscript-turned.pdf" | grep -q '^Page *1 rot: *90$' || fail "the turned file's page is not turned"
# The program itself (its drawing processes, held to 1 GiB each, apart).
peak="$(cat "$T/run/peak")"
[ "$peak" -lt 1572864 ] || fail "peak memory: $peak kB"
echo ok
