#!/usr/bin/env bash
# Pages drawn apart read like any page. A page of words beside a form of 6,000 fills, and
# one whose tiling pattern places its cell every tenth of a point (no reader finishes it),
# are opened while another tab holds an unsaved change: the other tab's change is saved
# while the pattern page is still drawing, and on both pages the words are read
# (print-text), found by a search, and the link over the page's lower half leads to
# page 2.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 950
tiny_pdf "$T/three.pdf" 3
kinds="heavyform loopcell"
for kind in $kinds; do
  PYTHONPATH="$(dirname "$0")/lib" python3 "$(dirname "$0")/lib/reading_pdf.py" "$kind" "$T/$kind.pdf"
done
{
  echo "open $T/three.pdf"; echo wait-rendered; echo "mode pages"; echo "insert-blank 1"; echo "mode view"
  echo "open $T/loopcell.pdf"; echo "wait-status Still drawing"
  echo "key ctrl Tab"; echo "save $T/three-saved.pdf"; echo print-state; echo "key ctrl shift Tab"
  echo "wait-status Still drawing"
  for kind in $kinds; do
    # The pattern page is open already (its tab comes back when the other one closes).
    if [ "$kind" = loopcell ]; then echo "zoom fit-page"; else echo "open $T/$kind.pdf"; echo "zoom fit-page"; echo wait-rendered; fi
    echo "print-text 1"; echo "search garden"; echo wait-search; echo print-state
    # The pointer over the page's words first: its links are read while it rests there.
    echo "click 300 710 1"; echo "print-text 1"; echo "click 300 200 1"; echo "wait-shows $kind.pdf mode=View page=2/2"
    echo print-state; echo close
  done
  echo quit
} >"$T/script.txt"
display_limit=840 run_automation "$T/script.txt" "$T/run" >"$T/out" ||
  { cat "$T/out" "$T/run/stderr" >&2; fail "the program did not end cleanly"; }
out="$(cat "$T/out")"
! grep -q '^automation: \(wait-.* failed\|wait-shows timed out\)' <<<"$out" ||
  { echo "$out" >&2; fail "a wait failed (the pattern page done before the other tab's save answered?)"; }
grep -q '^tab 0\* three-saved\.pdf mode=View page=[0-9]/4 .* dirty=false undo=Some("Insert Page") ' <<<"$out" ||
  { echo "$out" >&2; fail "the other tab's change was not saved"; }
qpdf --check "$T/three-saved.pdf" >/dev/null || fail "the saved file: $(qpdf --check "$T/three-saved.pdf")"
[ "$(qpdf --show-npages "$T/three-saved.pdf")" = 4 ] || fail "the saved file lost its inserted page"
[ "$(grep -cxF "text 1: Patterned garden words" <<<"$out")" = 4 ] ||
  { echo "$out" >&2; fail "the words of a page drawn apart were not read"; }
for kind in $kinds; do
  grep -q "^tab [0-9]\* $kind.pdf mode=View page=1/2 .* matches=1 " <<<"$out" ||
    { echo "$out" >&2; fail "$kind: the search did not find the page's word"; }
  grep -q "^tab [0-9]\* $kind.pdf mode=View page=2/2 " <<<"$out" || { echo "$out" >&2; fail "$kind: the link was not followed"; }
done
echo ok
