#!/usr/bin/env bash
# A page that keeps PDFium busy for minutes while it draws (within every bound the
# program sets: 200,000 half-transparent fills of the whole page): once the status line
# says the page is still drawing, the window keeps answering the automation (a click
# over the page, whose links are read on the PDF thread, and print-state within 5
# seconds), the busy tab closes, and quit ends the program. (A form tree that would
# keep PDFium busy is no longer handed to it: hostile_pages_window.sh.)
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 180

PYTHONPATH="$(dirname "$0")/lib" python3 "$(dirname "$0")/lib/hostile_pdf.py" fills "$T/deep.pdf"
tiny_pdf "$T/other.pdf" 2
cat > "$T/script.txt" <<SCRIPT
wait-status Still drawing
click 100 100
print-state
print-state
close
print-state
quit
SCRIPT
# Each line of output with the time it came.
stamp() { while IFS= read -r line; do printf '%s %s\n' "$(date +%s.%N)" "$line"; done; }
run_automation "$T/script.txt" "$T/run" "$T/other.pdf" "$T/deep.pdf" | stamp >"$T/out.txt" \
  || fail "exit status $? with output: $(cat "$T/out.txt" "$T/run/stderr")"
out="$(cut -d' ' -f2- "$T/out.txt")"
grep -qx "automation: quit" <<<"$out" || fail "the script did not reach quit: $out"
[ "$(grep -c '^tab 1\* deep.pdf mode=View page=1/1 ' <<<"$out")" = 2 ] || fail "the busy tab was not listed twice: $out"
# After the close only the other document is left.
last="$(sed -n '/^automation: close$/,$p' <<<"$out" | grep '^tab ')"
grep -q '^tab 0\* other.pdf ' <<<"$last" || fail "after close: $last"
! grep -q 'deep.pdf' <<<"$last" || fail "the busy tab stayed open: $last"
# The window answered at once after the click over the page.
python3 - "$T/out.txt" <<'PY' || fail "print-state came late: $(cat "$T/out.txt")"
import sys
lines = [l.rstrip("\n").split(" ", 1) for l in open(sys.argv[1])]
click = next(float(t) for t, l in lines if l == "automation: click 100 100")
state = next(float(t) for t, l in lines if float(t) >= click and l == "automation: print-state")
assert state - click < 5, state - click
PY
