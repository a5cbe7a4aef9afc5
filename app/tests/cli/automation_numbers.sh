#!/usr/bin/env bash
# Every automation word that takes a decimal number, given numbers that are not finite
# or become infinite as a float (NaN, an infinity, 1e308): each answers with its
# failure line (its usage, or the argument Edit's words can't read), the program runs
# on, and the document is left as it was. A
# key name that does not exist is refused by name. Then the defaults: an argument that
# is missing or no number (a page number or count that is no whole number included)
# takes the word's default, silently.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 390

# word arguments (V stands for the number) | the failure line after "automation: " (V
# there too)
cases=$(cat <<'CASES'
wait V|wait failed: usage: wait [seconds]
update-wait V|update-wait failed: usage: update-wait [seconds]
window-size V 600|window-size failed: usage: window-size <width 640 to 800> <height 420 to 600>
pixels-per-point V|pixels-per-point failed: usage: pixels-per-point <0.25 to 8>
zoom V|zoom failed: usage: zoom fit-page | fit-width | <percent>
zoom V%|zoom failed: usage: zoom fit-page | fit-width | <percent>
scroll V|scroll failed: usage: scroll <pixels>
select-text 1 0 V|select-text failed: usage: select-text <page> <from> <to>
click V 100|click failed: usage: click <x> <y> [page]
click 100 100 V|click failed: usage: click <x> <y> [page]
drag 70 700 V 700|drag failed: usage: drag <x0> <y0> <x1> <y1> [page]
thumb-size V|thumb-size failed: thumb-size <points>
grid-click V|grid-click failed: grid-click <page> [ctrl] [shift]
grid-drag 1 V|grid-drag failed: grid-drag <from page> <before page> [hold]
move-pages V|move-pages failed: move-pages <before page>
insert-blank V|insert-blank failed: insert-blank <after page>
insert-file /nowhere.pdf V|insert-file failed: insert-file <path> <at page>
split-every V /nowhere|split-every failed: split-every <n> <folder>
select-annot 1 V|select-annot failed: select-annot <page> <index>
place-check V 100|place-check failed: usage: x y [page]
place-check 100 100 V|place-check failed: usage: x y [page]
place-date 100 V|place-date failed: usage: x y [page]
place-signature 0 V 100|place-signature failed: usage: x y [page]
add-text V 100 Words|add-text failed: bad x
edit-line 100 V Words|edit-line failed: bad y
add-image /nowhere.png 72 V 100|add-image failed: bad number V
export-images png V /nowhere|export-images failed: usage: export-images png | jpg <dots per inch> <folder>
CASES
)
values="NaN -inf 1e308"

# The defaults: lines run before (";" between them) | the line | what the two lines
# after its echo say, joined by " / " (a pattern); a silent word is followed by the
# echo of the print-state line after it, and then the state.
state='automation: print-state / tab 0\* Long\.pdf mode=View'
defaults=$(cat <<CASES
zoom 50|zoom abc|$state page=1/3 zoom=100%
zoom 40|zoom|$state page=1/3 zoom=100%
zoom 60|zoom 150%%|$state page=1/3 zoom=150%
page 3|page|$state page=1/3
page 2|page abc|$state page=1/3
page 3|page NaN|$state page=1/3
page 2|page -2|$state page=1/3
|wait abc|$state
|scroll abc|$state
|click 10|$state
|click abc 20|$state
|drag 10 20 30|$state
|print-images abc|automation: 0 images on page 1 / automation: print-state
page 2|print-text abc|text 1: Chapter 1, page 1 
|place-check 72|automation: place-check failed: usage: x y \[page\] / automation: print-state
|place-date 72 abc|automation: place-date failed: usage: x y \[page\] / automation: print-state
|place-signature 0 72|automation: place-signature failed: usage: x y \[page\] / automation: print-state
close-all|open-sample long abc|automation: print-state / tab 0\* Long\.pdf mode=View page=[0-9]+/100 
CASES
)

{
  echo "open-sample long 3"
  while IFS='|' read -r command _; do
    for v in $values; do echo "${command//V/$v}"; done
  done <<<"$cases"
  echo "key tab"
  echo "key ctrl"
  echo "print-state"
  while IFS='|' read -r before line _; do
    [ -z "$before" ] || tr ';' '\n' <<<"$before"
    echo "$line"
    echo "print-state"
  done <<<"$defaults"
  # The compression preset: above 2 is High quality, no number Balanced (and still the
  # first word, not part of the path); "ocr" without a page number reads every page.
  echo "open-sample"
  echo "print-sizes"
  for preset in 2 7 1 abc; do echo "compress-save $preset $T/c-$preset.pdf"; done
  echo "ocr abc"
  echo "quit"
} >"$T/script.txt"

# A small window: the table is long, and a frame of it costs less to draw.
mkdir -p "$T/run"
NORVANE_AUTOMATION="$T/script.txt" NORVANE_CACHE_DIR="$T/run/cache" NORVANE_DATA_DIR="$T/run/data" \
  in_display 800x600 "$prog" >"$T/out" 2>"$T/run/stderr" ||
  { cat "$T/out" "$T/run/stderr" >&2; fail "the program did not end cleanly"; }
grep -qx "automation: quit" "$T/out" || { cat "$T/out" "$T/run/stderr" >&2; fail "the script did not reach quit"; }

# The line each command's echo is followed by.
answer() { grep -A1 -xF "automation: $1" "$T/out" | sed -n 2p; }
while IFS='|' read -r command want; do
  for v in $values; do
    line="${command//V/$v}"
    got="$(answer "$line")"
    [ "$got" = "automation: ${want//V/$v}" ] || fail "“$line” answered “$got”, not “automation: ${want//V/$v}”"
  done
done <<<"$cases"
[ "$(answer "key tab")" = "automation: key failed: no key named tab" ] || fail "key tab: $(answer "key tab")"
[ "$(answer "key ctrl")" = "automation: key failed: usage: key [ctrl] [shift] [alt] <key name>" ] ||
  fail "key ctrl: $(answer "key ctrl")"
while IFS='|' read -r _ line want; do
  after="$(grep -A2 -xF "automation: $line" "$T/out")"
  got="$(sed -n 2p <<<"$after") / $(sed -n 3p <<<"$after")"
  [[ "$got" =~ ^$want ]] || fail "“$line” was followed by “$got”, not “$want”"
done <<<"$defaults"
# Each copy is as large as its preset's estimate.
sizes="$(grep -E '^automation: sizes: ' "$T/out")"
balanced="$(sed -E 's/.* Balanced=([0-9]+) .*/\1/' <<<"$sizes")"
high="$(sed -E 's/.* High quality=([0-9]+)$/\1/' <<<"$sizes")"
[ "$balanced" != "$high" ] || fail "Balanced and High quality are alike: $sizes"
while read -r preset want; do
  [ "$(stat -c %s "$T/c-$preset.pdf" 2>/dev/null)" = "$want" ] ||
    fail "compress-save $preset wrote $(stat -c %s "$T/c-$preset.pdf" 2>/dev/null) bytes, not $want ($sizes)"
done <<<"2 $high
7 $high
1 $balanced
abc $balanced"
if command -v tesseract >/dev/null; then
  [ "$(answer "ocr abc")" = "automation: Added a searchable text layer to 1 page." ] ||
    fail "ocr abc: $(answer "ocr abc")"
fi
# Nothing changed the document or its view.
grep -m1 -A1 -xF "automation: print-state" "$T/out" | tail -n 1 |
  grep -qxE 'tab 0\* Long\.pdf mode=View page=1/3 zoom=[0-9]+% layout=Continuous dirty=false undo=None matches=0 rev=1' ||
  fail "the document changed: $(grep '^tab ' "$T/out")"
echo ok
