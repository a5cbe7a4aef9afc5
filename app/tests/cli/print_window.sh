#!/usr/bin/env bash
# Printing in the window: the automation's print-to prints the sample report through
# the built-in "Print to PDF" and reads the file back, leaving only that file, whose
# text is still text.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 200
need pdfinfo poppler-utils

cat > "$T/script.txt" <<SCRIPT
open-sample
wait-rendered
print-to $T/out/o.pdf
quit
SCRIPT
out="$(run_automation "$T/script.txt" "$T/run")" || fail "the program failed: $(cat "$T/run/stderr")"
grep -qx 'automation: printed 5 pages; the PDF reads back with 5 pages' <<<"$out" || fail "print-to: $out"
[ "$(pdfinfo "$T/out/o.pdf" | awk '/^Pages:/ {print $2}')" = 5 ] || fail "pdfinfo: $(pdfinfo "$T/out/o.pdf")"
pdftotext "$T/out/o.pdf" - | grep -q "Riverside Community Garden" || fail "no text in the printed file"
[ "$(ls -A "$T/out")" = "o.pdf" ] || fail "left beside the file: $(ls -A "$T/out")"
echo "ok"
