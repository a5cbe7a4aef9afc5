#!/usr/bin/env bash
# Pages within every bound of their content that hold data PDFium decodes whole while it
# draws them: an inline image of 8 × 8 pixels whose data inflates to 3 GiB, a JPEG 2000
# image whose codestream says 30,000 × 30,000, a soft mask of 40,000 × 40,000, an ICC
# profile of 1.5 GB, a font file of 1.3 GB, sampled functions of 512 MB (a shading's and
# a transfer function), an ink annotation of 3 million points without an appearance. None
# is drawn in the program: the pictures' pages are stand-ins that say they need too much
# memory, the others are drawn apart (where running out costs that page alone), their
# text is not read, printing each says why, and the program itself stays small.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 930
need /usr/bin/time time
images="jpxbig smask"
unbounded="inlinebomb icc fontpad sampled transfer ink"
for kind in $images $unbounded; do
  PYTHONPATH="$(dirname "$0")/lib" python3 "$(dirname "$0")/lib/hostile_pdf.py" "$kind" "$T/$kind.pdf"
done
{
  for kind in $images $unbounded; do
    # Each wait ends when the page on screen is drawn or given up, or after 30 s.
    echo "open $T/$kind.pdf"; echo "zoom fit-page"; echo wait-rendered; echo wait-rendered; echo print-state
    echo "snapshot $T/$kind.bmp"; echo "print-text 1"; echo "print-to $T/$kind-printed.pdf"; echo close
  done
  echo quit
} >"$T/script.txt"
mkdir -p "$T/run"
NORVANE_AUTOMATION="$T/script.txt" NORVANE_CACHE_DIR="$T/run/cache" NORVANE_DATA_DIR="$T/run/data" \
  in_display 1280x800 /usr/bin/time -f %M -o "$T/run/peak" "$prog" 2>"$T/run/stderr" >"$T/out" ||
  { cat "$T/out" "$T/run/stderr" >&2; fail "the program did not end cleanly"; }
out="$(cat "$T/out")"
for kind in $images $unbounded; do
  grep -q "^tab 0\* $kind.pdf mode=View page=1/1 " <<<"$out" || { echo "$out" >&2; fail "$kind: no state line"; }
done
count() {  # count <line>: how many lines of the output are it, whole
  grep -cxF -- "$1" <<<"$out" || true
}
[ "$(count "automation: print-to failed: Page 1 can’t be shown: its pictures need too much memory to draw.")" = 2 ] ||
  { echo "$out" >&2; fail "not every page of pictures too large was held back from printing"; }
[ "$(count "automation: print-to failed: Page 1 can’t be shown: its content is nested or intricate past what can be checked, so it is only drawn on screen.")" = 6 ] ||
  { echo "$out" >&2; fail "not every page of data decoded whole was held back from printing"; }
[ "$(count "text 1: ")" = 8 ] || { echo "$out" >&2; fail "a page's text was read"; }
# The pages that run out of memory wherever they are drawn are stand-ins; the ink's page
# may be drawn apart within its bound.
PYTHONPATH="$(dirname "$0")/lib" python3 - "$T" $images inlinebomb icc fontpad sampled transfer <<'PY' ||
import sys
from stand_in import page_is_stand_in
for kind in sys.argv[2:]:
    shown, detail = page_is_stand_in("%s/%s.bmp" % (sys.argv[1], kind))
    assert shown, (kind, detail)
PY
  fail "a page was drawn in the program"
# The program itself (its drawing processes, held to 1 GiB each, apart).
peak="$(cat "$T/run/peak")"
[ "$peak" -lt 1572864 ] || fail "peak memory: $peak kB"
echo "ok (peak $peak kB)"
