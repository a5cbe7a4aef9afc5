#!/usr/bin/env bash
# Small pages of few operators whose drawing is one call that can't pause for seconds: a
# lattice mesh of 520,000 triangles in 3-bit vertices, one string of 200,000 large glyphs
# on one spot, fills under a visibility expression of 2 million references. Each is drawn
# apart, so while it is still drawing another tab takes a new page and saves it, and the
# page is still drawing when that is done (a page drawn where the other tab's work is
# done holds it until the page is drawn: the lattice some 17 s). The time each insert
# and save took is printed.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 600
tiny_pdf "$T/three.pdf" 3
kinds="lattice glyphstring ocexpr"
{
  echo "open $T/three.pdf"; echo wait-rendered
  echo "mode pages"; echo "insert-blank 1"; echo "save $T/three-first.pdf"; echo "mode view"
  for kind in $kinds; do
    PYTHONPATH="$(dirname "$0")/lib" python3 "$(dirname "$0")/lib/hostile_pdf.py" "$kind" "$T/$kind.pdf"
    echo "open $T/$kind.pdf"; echo "wait-status Still drawing"; echo "key ctrl Tab"
    echo "mode pages"; echo "insert-blank 1"; echo "save $T/three-$kind.pdf"; echo "mode view"
    echo "key ctrl shift Tab"; echo "wait-status Still drawing"; echo close
  done
  echo quit
} >"$T/script.txt"
run_automation "$T/script.txt" "$T/run" | while IFS= read -r line; do
  printf '%s %s\n' "$(date +%s.%N)" "$line"; done >"$T/out" ||
  { cat "$T/out" "$T/run/stderr" >&2; fail "the program did not end cleanly"; }
out="$(cut -d' ' -f2- "$T/out")"
[ "$(grep -cxF "automation: save ok" <<<"$out")" = 4 ] || { echo "$out" >&2; fail "a save did not answer ok"; }
! grep -q '^automation: wait-.* failed' <<<"$out" ||
  { echo "$out" >&2; fail "a wait failed (a page done before the other tab's save answered?)"; }
pages=5
for kind in $kinds; do
  [ "$(qpdf --show-npages "$T/three-$kind.pdf")" = $pages ] || fail "$kind: the save lost its inserted page"
  pages=$((pages + 1))
done
python3 - "$T/out" "$T" $kinds <<'PY' || fail "$(cat "$T/out")"
import sys
lines = [l.rstrip("\n").split(" ", 1) for l in open(sys.argv[1])]
def took(name):
    # From the insert asked for to the save's answer.
    start = next(i for i, (t, l) in enumerate(lines) if l == "automation: save %s/three-%s.pdf" % (sys.argv[2], name))
    insert = max(i for i, (t, l) in enumerate(lines[:start]) if l.startswith("automation: mode pages"))
    done = next(float(t) for t, l in lines[start + 1:] if l.startswith("automation: save "))
    return done - float(lines[insert][0])
first = took("first")
print("alone: insert and save %.2f s" % first, file=sys.stderr)
for kind in sys.argv[3:]:
    during = took(kind)
    print("%s: insert and save %.2f s" % (kind, during), file=sys.stderr)
PY
echo ok
