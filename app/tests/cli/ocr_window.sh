#!/usr/bin/env bash
# Recognize Text driven through automation: the scanned sample recognised at once and
# saved, then a two-page scan recognised in the background while the window draws its
# progress; the saved files are read with pdftotext.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 290
need pdftotext poppler-utils
need tesseract tesseract-ocr

show() { cat "$T/out.txt" "$T/run/stderr" >&2 || true; }

cat > "$T/script.txt" <<SCRIPT
ocr-sample $T/s.pdf
open $T/s.pdf
wait-rendered
ocr
save $T/s-text.pdf
ocr
combine $T/s.pdf $T/s.pdf
wait-rendered
ocr-start
wait-status Recognizing text
snapshot $T/during.png
wait-state ^tab 1\\* .* undo=Some\\("Recognize Text"\\)
save $T/two.pdf
print-state
quit
SCRIPT
run_automation "$T/script.txt" "$T/run" >"$T/out.txt" || { show; fail "the automation run failed"; }

[ -s "$T/s.png" ] || { show; fail "ocr-sample left no picture beside the PDF"; }
grep -qF "automation: scanned sample written" "$T/out.txt" || { show; fail "ocr-sample"; }
grep -qF "automation: Added a searchable text layer to 1 page." "$T/out.txt" || { show; fail "ocr"; }
grep -qF "automation: Added a searchable text layer to 0 pages." "$T/out.txt" || { show; fail "a second ocr"; }
grep -q "compost bin" <<<"$(pdftotext "$T/s-text.pdf" -)" || { show; fail "the saved file has no text layer"; }

# While the run was under way the window drew its progress line.
[ -s "$T/during.png" ] || { show; fail "no frame was drawn during the recognition"; }
OMP_THREAD_LIMIT=1 timeout 60 tesseract "$T/during.png" - 2>/dev/null | grep -q "Recognizing text" || fail "no progress line while recognizing"
grep -q '^tab 1\* two\.pdf .*undo=Some("Recognize Text")' "$T/out.txt" || { show; fail "the background run added no undo step"; }
for page in 1 2; do
  pdftotext -f "$page" -l "$page" "$T/two.pdf" - | grep -q "compost bin" || { show; fail "page $page of the scan has no text"; }
done
echo "ok"
