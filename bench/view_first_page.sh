#!/usr/bin/env bash
# Page view start-up and scrolling, driven through automation under Xvfb:
#  - time to the first page drawn (NORVANE_TIMING=1) for a 1000-page chapters document
#    and for the sample report, against PDFium alone loading the same file and
#    rendering page 1 at the preview's size (480 px wide) in the same run;
#  - time to the first page drawn for 100, 1,000, 10,000 and 50,000 pages of 50 text
#    lines, against whole `pdftoppm -f 1 -l 1 -r 96` and `mutool draw -r 96 FILE 1` runs
#    and PDFium alone (loading the file and drawing page 1) on the same file, and how
#    much each grows from 100 to 50,000 pages (target: the program's growth at most
#    mutool's plus 30 ms; PDFium alone's growth, which the program's loading of the file
#    through PDFium includes, is shown beside it);
#  - frame time while scrolling through 100 pages of the chapters document;
#  - peak memory going through the 1,000 pages of 50 text lines page by page, each
#    drawn before the next, against `mutool draw` of the same pages.
# With BEFORE_PROGRAM (another build of the program, e.g. of an earlier commit), the
# text pages' first page is timed for it too, in the same runs: before/after figures.
# Usage: bench/view_first_page.sh BUILD_DIR [RUNS] [BEFORE_PROGRAM]
set -euo pipefail
build="${1:?usage: view_first_page.sh BUILD_DIR [RUNS] [BEFORE_PROGRAM]}"
runs="${2:-3}"
before="${3:-}"
prog="$build/norvane"
helper="$build/bench/norvane_pdfium_first_page"
[ -x "$prog" ] && [ -x "$helper" ] || { echo "build norvane and norvane_pdfium_first_page first" >&2; exit 1; }
[ -z "$before" ] || [ -x "$before" ] || { echo "no program at $before" >&2; exit 1; }
. "$(dirname "$0")/lib/xvfb.sh"
x() { timeout "$1" "${@:2}"; }

"$prog" --make-sample "$T/chapters.pdf" 1000 >/dev/null
printf 'open-sample\nsave %s/report.pdf\nquit\n' "$T" >"$T/make.txt"
NORVANE_AUTOMATION="$T/make.txt" x 120 "$prog" >/dev/null 2>&1
[ -s "$T/report.pdf" ] || { echo "the sample report was not written" >&2; exit 1; }

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Starts the program on the file under its own X server and prints its timing figure.
# Each start is a fresh one for the settings (no reading spot, no recent files), while
# the cache folder stays as a user's does from one start to the next: PDFium put in
# place and the font atlas kept by the first start (made before the timed runs).
# The program is the second argument when given.
first_page() {
  printf 'wait-rendered\nquit\n' >"$T/quit.txt"
  rm -rf "$T/data"
  NORVANE_TIMING=1 NORVANE_AUTOMATION="$T/quit.txt" \
    x 120 "${2:-$prog}" "$1" 2>/dev/null |
    sed -n 's/^first page drawn \([0-9]*\) ms after launch$/\1/p'
}
pdfium_alone() { "$helper" "$1" 480 | sed -n 's/.* in \([0-9]*\) ms after launch$/\1/p'; }

first_page "$T/report.pdf" >/dev/null
[ -z "$before" ] || first_page "$T/report.pdf" "$before" >/dev/null

for doc in chapters report; do
  file="$T/$doc.pdf"
  app_ms=(); raw_ms=()
  for _ in $(seq "$runs"); do
    app_ms+=("$(first_page "$file")")
    raw_ms+=("$(pdfium_alone "$file")")
  done
  printf '%-8s first page drawn: norvane %s ms (runs: %s), PDFium alone %s ms (runs: %s)\n' "$doc" \
    "$(printf '%s\n' "${app_ms[@]}" | median)" "${app_ms[*]}" \
    "$(printf '%s\n' "${raw_ms[@]}" | median)" "${raw_ms[*]}"
done

declare -A app_median ppm_median mutool_median before_median raw_median
for n in 100 1000 10000 50000; do
  file="$T/lines-$n.pdf"
  "$helper" --write-text-pdf "$n" "$file"
  app_ms=(); ppm_ms=(); mutool_ms=(); before_ms=(); raw_ms=()
  for _ in $(seq "$runs"); do
    app_ms+=("$(first_page "$file")")
    raw_ms+=("$(pdfium_alone "$file")")
    [ -z "$before" ] || before_ms+=("$(first_page "$file" "$before")")
    start_ns=$(date +%s%N)
    pdftoppm -f 1 -l 1 -r 96 "$file" "$T/ppm" >/dev/null 2>&1
    ppm_ms+=("$(( ($(date +%s%N) - start_ns) / 1000000 ))")
    if command -v mutool >/dev/null; then
      start_ns=$(date +%s%N)
      mutool draw -q -r 96 -o "$T/mutool.png" "$file" 1 >/dev/null 2>&1
      mutool_ms+=("$(( ($(date +%s%N) - start_ns) / 1000000 ))")
    fi
  done
  app_median[$n]="$(printf '%s\n' "${app_ms[@]}" | median)"
  ppm_median[$n]="$(printf '%s\n' "${ppm_ms[@]}" | median)"
  printf '%5s text pages first page drawn: norvane %s ms (runs: %s), pdftoppm whole run %s ms (runs: %s)' "$n" \
    "${app_median[$n]}" "${app_ms[*]}" "${ppm_median[$n]}" "${ppm_ms[*]}"
  if [ "${#mutool_ms[@]}" -gt 0 ]; then
    mutool_median[$n]="$(printf '%s\n' "${mutool_ms[@]}" | median)"
    printf ', mutool whole run %s ms (runs: %s)' "${mutool_median[$n]}" "${mutool_ms[*]}"
  fi
  raw_median[$n]="$(printf '%s\n' "${raw_ms[@]}" | median)"
  printf ', PDFium alone %s ms (runs: %s)\n' "${raw_median[$n]}" "${raw_ms[*]}"
  [ -z "$before" ] || before_median[$n]="$(printf '%s\n' "${before_ms[@]}" | median)"
  [ -z "$before" ] || printf '%5s text pages first page drawn: before %s ms (runs: %s)\n' "$n" \
    "${before_median[$n]}" "${before_ms[*]}"
done
printf 'growth from 100 to 50,000 text pages: norvane %+d ms, PDFium alone %+d ms, pdftoppm %+d ms' \
  "$(( app_median[50000] - app_median[100] ))" "$(( raw_median[50000] - raw_median[100] ))" \
  "$(( ppm_median[50000] - ppm_median[100] ))"
if [ -n "${mutool_median[100]:-}" ]; then
  printf ', mutool %+d ms (target: norvane at most mutool %+d ms)' \
    "$(( mutool_median[50000] - mutool_median[100] ))" "$(( mutool_median[50000] - mutool_median[100] + 30 ))"
fi
printf '\n'
[ -z "$before" ] || printf 'growth from 100 to 50,000 text pages: before %+d ms\n' \
  "$(( before_median[50000] - before_median[100] ))"

# Peak memory through 1,000 text pages, one page drawn after the other.
{
  for p in $(seq 1000); do echo "page $p"; done
  echo "quit"
} >"$T/pages.txt"
rm -rf "$T/data" "$T/cache"
NORVANE_AUTOMATION="$T/pages.txt" x 600 /usr/bin/time -f '%M' -o "$T/app.rss" "$prog" "$T/lines-1000.pdf" >/dev/null 2>&1 || true
if command -v mutool >/dev/null; then
  /usr/bin/time -f '%M' -o "$T/mutool.rss" mutool draw -q -r 96 "$T/lines-1000.pdf" 1-1000 >/dev/null 2>&1 || true
  peer="mutool draw $(( $(cat "$T/mutool.rss") / 1024 )) MB"
else
  peer="mutool not installed"
fi
echo "1000 text pages drawn one by one: peak memory norvane $(( $(cat "$T/app.rss") / 1024 )) MB, $peer"

# The window's own start-up with nothing to open, for the 1.5x-plus-start-up target:
# from launch to the end of the first frames (the first script line is run), less the
# second a script waits after the first frame before its first line.
printf 'quit\n' >"$T/empty.txt"
start_ns=$(date +%s%N)
NORVANE_AUTOMATION="$T/empty.txt" x 60 "$prog" >/dev/null 2>&1
echo "empty window: start-up, first frames and quit: $(( ($(date +%s%N) - start_ns) / 1000000 - 1000 )) ms"

# Scrolling: 100 pages of the chapters document in steps of 430 px, one step every
# four frames (the command's frame and the three that follow it). Each line of the
# script is echoed when it runs; the gaps between echoes are timed here.
{
  echo "page 1"
  echo "wait-rendered"
  for _ in $(seq 320); do echo "scroll 430"; done
  echo "print-state"
  echo "quit"
} >"$T/scroll.txt"
rm -rf "$T/data" "$T/cache"
NORVANE_AUTOMATION="$T/scroll.txt" x 300 "$prog" "$T/chapters.pdf" 2>/dev/null |
  while IFS= read -r line; do printf '%s %s\n' "$(date +%s%N)" "$line"; done >"$T/scroll.log"
grep -m1 ' tab 0' "$T/scroll.log" | cut -d' ' -f2- | sed 's/^/scrolled to: /'
grep ' automation: scroll ' "$T/scroll.log" | awk '
  { t = $1 / 1e6; if (NR > 1) { gap = (t - last) / 4; sum += gap; n++; if (gap > max) max = gap } last = t }
  END { if (n) printf "scrolling: %d steps, mean frame %.1f ms, worst four-frame group %.1f ms a frame\n", n, sum / n, max }'
