#!/usr/bin/env bash
# Heavy pages on the window's own road, under Xvfb with no script: from launch to the
# first page drawn in the window (NORVANE_TIMING=1), less the same for a page of one colour (the
# window's own start), against PDFium alone loading the file and drawing page 1 at the
# preview's size (480 px), less the same for the one-colour page, in the same run.
# Pages: 200,000 strokes, a road drawing of 3 million operators (ten-segment paths), a
# map of 340,000 strokes and a sheet of 21,000 symbols drawn as transparency groups; and
# a scanned file (14 pages, each a 2550 × 3300 JPEG, about 20 MB), whose cost is in the
# file's size and in the decoding of one large image rather than in its content.
# Target: each at most 1.5× PDFium alone (ratio of the medians).
# With BEFORE_PROGRAM (another build of the program), its figures come in the same runs.
# PAGES (say "map groups") times those pages alone.
# Usage: bench/heavy_first_page.sh BUILD_DIR [RUNS] [BEFORE_PROGRAM]
set -euo pipefail
build="${1:?usage: heavy_first_page.sh BUILD_DIR [RUNS] [BEFORE_PROGRAM]}"
runs="${2:-3}"
before="${3:-}"
prog="$build/norvane"
helper="$build/bench/norvane_pdfium_first_page"
[ -x "$prog" ] && [ -x "$helper" ] || { echo "build norvane and norvane_pdfium_first_page first" >&2; exit 1; }
[ -z "$before" ] || [ -x "$before" ] || { echo "no program at $before" >&2; exit 1; }
. "$(dirname "$0")/lib/xvfb.sh"
lib="$(dirname "$0")/../app/tests/cli/lib"

# roads PATH OPERATORS: paths of ten segments each, until the count is reached.
roads() {
  PYTHONPATH="$lib" python3 - "$1" "$2" <<'PY'
import random, sys, zlib
from pdf_objects import write_pdf
random.seed(3)
paths = int(sys.argv[2]) // 12
parts = []
for _ in range(paths):
    x, y = random.uniform(0, 600), random.uniform(0, 780)
    parts.append("%.1f %.1f m %s S\n" % (x, y, " ".join(
        "%.1f %.1f l" % (x + random.uniform(-5, 5), y + random.uniform(-5, 5)) for _ in range(10))))
data = zlib.compress("".join(parts).encode(), 6)
write_pdf(sys.argv[1], [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
                        b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream"])
PY
}
plain() {
  PYTHONPATH="$lib" python3 - "$1" "$2" <<'PY'
import sys, zlib
from pdf_objects import write_pdf
strokes = int(sys.argv[2])
data = zlib.compress(b"0 0 1 rg 0 0 612 792 re f\n" + b"0 0 m 1 1 l S\n" * strokes, 6)
write_pdf(sys.argv[1], [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
                        b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream"])
PY
}
pages=(${PAGES:-strokes roads map groups scanned})
wanted() { [[ " ${pages[*]} " == *" $1 "* ]]; }
plain "$T/colour.pdf" 0
! wanted strokes || plain "$T/strokes.pdf" 200000
! wanted roads || roads "$T/roads.pdf" 3000000
for kind in map groups; do
  ! wanted "$kind" || PYTHONPATH="$lib" python3 "$lib/heavy_pdf.py" "$kind" "$T/$kind.pdf"
done
! wanted scanned || "$helper" --write-scanned-pdf 14 "$T/scanned.pdf"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# The program is started with no script (a script steps frames on its own, where the
# window otherwise rests while the page is drawn), told to end once it has said that the
# first page is drawn, and its figure printed.
first_page() {
  rm -rf "$T/data"
  NORVANE_TIMING=1 "${2:-$prog}" "$1" >"$T/said" 2>&1 &
  local pid=$!
  for _ in $(seq 3000); do grep -q '^first page drawn ' "$T/said" && break; sleep 0.1; done
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  sed -n 's/^first page drawn \([0-9]*\) ms after launch$/\1/p' "$T/said"
}
pdfium_alone() { "$helper" "$1" 480 | sed -n 's/.* in \([0-9]*\) ms after launch$/\1/p'; }

first_page "$T/colour.pdf" >/dev/null  # the cache folder made: PDFium in place, the font atlas kept
[ -z "$before" ] || first_page "$T/colour.pdf" "$before" >/dev/null
declare -A app raw old
for doc in colour "${pages[@]}"; do
  a=(); r=(); o=()
  for _ in $(seq "$runs"); do
    a+=("$(first_page "$T/$doc.pdf")")
    r+=("$(pdfium_alone "$T/$doc.pdf")")
    [ -z "$before" ] || o+=("$(first_page "$T/$doc.pdf" "$before")")
  done
  app[$doc]="$(printf '%s\n' "${a[@]}" | median)"
  raw[$doc]="$(printf '%s\n' "${r[@]}" | median)"
  [ -z "$before" ] || old[$doc]="$(printf '%s\n' "${o[@]}" | median)"
  printf '%-8s first page drawn: norvane %s ms (runs: %s), PDFium alone %s ms (runs: %s)' "$doc" \
    "${app[$doc]}" "${a[*]}" "${raw[$doc]}" "${r[*]}"
  [ -z "$before" ] || printf ', before %s ms (runs: %s)' "${old[$doc]}" "${o[*]}"
  printf '\n'
done
for doc in "${pages[@]}"; do
  napp=$(( app[$doc] - app[colour] )); nraw=$(( raw[$doc] - raw[colour] ))
  ratio="$(awk -v a="$napp" -v r="$nraw" 'BEGIN { printf "%.2f", a / (r > 0 ? r : 1) }')"
  printf '%-8s beyond the one-colour page: norvane %d ms, PDFium alone %d ms: %s× (target at most 1.5×)' \
    "$doc" "$napp" "$nraw" "$ratio"
  [ -z "$before" ] || printf ', before %d ms (%s×)' "$(( old[$doc] - old[colour] ))" \
    "$(awk -v a="$(( old[$doc] - old[colour] ))" -v r="$nraw" 'BEGIN { printf "%.2f", a / (r > 0 ? r : 1) }')"
  printf '\n'
done
