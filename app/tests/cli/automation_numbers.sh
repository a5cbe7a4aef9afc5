#!/usr/bin/env bash
# Every automation word that takes numbers, given numbers that are not finite or become
# infinite as a float (NaN, an infinity, 1e308): each answers with its failure line
# and usage, the program runs on, and the document is left as it was. A key name that
# does not exist is refused by name.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 390

# word arguments (V stands for the number) | the failure line after "automation: "
cases=$(cat <<'CASES'
wait V|wait failed: usage: wait [seconds]
update-wait V|update-wait failed: usage: update-wait [seconds]
window-size V 600|window-size failed: usage: window-size <width 640 to 800> <height 420 to 600>
pixels-per-point V|pixels-per-point failed: usage: pixels-per-point <0.25 to 8>
open-sample long V|open-sample failed: usage: open-sample [engine | long [pages, 1 to 100000]]
zoom V|zoom failed: usage: zoom fit-page | fit-width | <percent>
zoom V%|zoom failed: usage: zoom fit-page | fit-width | <percent>
page V|page failed: usage: page <number>
scroll V|scroll failed: usage: scroll <pixels>
select-text 1 0 V|select-text failed: usage: select-text <page> <from> <to>
print-text V|print-text failed: usage: print-text [page]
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
place-check V 100|place-check failed: usage: place-check <x> <y> [page]
place-check 100 100 V|place-check failed: usage: place-check <x> <y> [page]
place-date 100 V|place-date failed: usage: place-date <x> <y> [page]
place-signature 0 V 100|place-signature failed: usage: place-signature <index> <x> <y> [page]
sign-confirm-delete V|sign-confirm-delete failed: usage: sign-confirm-delete <index>
add-text V 100 Words|add-text failed: expected <x> <y> <text> [page]
edit-line 100 V Words|edit-line failed: expected <x> <y> <text> [page]
add-image /nowhere.png 72 V 100|add-image failed: expected <path> <x> <y> <w> [page]
print-images V|print-images failed: expected [page]
compress-save V /nowhere.pdf|compress-save failed: usage: compress-save <preset 0 to 2> <path>
export-images png V /nowhere|export-images failed: usage: export-images png | jpg <dots per inch> <folder>
ocr V|ocr failed: usage: ocr [page]
CASES
)
values="NaN -inf 1e308"

{
  echo "open-sample long 3"
  while IFS='|' read -r command _; do
    for v in $values; do echo "${command//V/$v}"; done
  done <<<"$cases"
  echo "key tab"
  echo "key ctrl"
  echo "print-state"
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
    [ "$got" = "automation: $want" ] || fail "“$line” answered “$got”, not “automation: $want”"
  done
done <<<"$cases"
[ "$(answer "key tab")" = "automation: key failed: no key named tab" ] || fail "key tab: $(answer "key tab")"
[ "$(answer "key ctrl")" = "automation: key failed: usage: key [ctrl] [shift] [alt] <key name>" ] ||
  fail "key ctrl: $(answer "key ctrl")"
# Nothing changed the document or its view.
grep -qxE 'tab 0\* Long\.pdf mode=View page=1/3 zoom=[0-9]+% layout=Continuous dirty=false undo=None matches=0 rev=1' \
  "$T/out" || fail "the document changed: $(grep '^tab ' "$T/out")"
echo ok
