#!/usr/bin/env bash
# Real keys, clicks and pointer shapes under a virtual display (xdotool; the pointer's
# shape read from the X server):
#  1. In View mode, on a changed document, Esc in the go-to-page field and in the search
#     field acts on that field only: the tab stays open and no "Save changes" card comes
#     (the keyboard commands after it still act); Ctrl+F selects the earlier query, so
#     the new one replaces it; Esc in the search field clears the search.
#  2. A real click on each page banner's button does its action, quick or held: "Fill &
#     Sign" goes to Fill & Sign, "Recognize Text" recognises the page, × dismisses.
#  3. Over the page, Fill & Sign's Check, Date and Sign (a signature chosen) and Edit's
#     White-out and Redact show the crosshair, Fill & Sign's Text tool the I-beam; a placed
#     item shows it while its corner is dragged (resizing) and while its circle is
#     (turning).
#  4. After a jump with the go-to-page field, a real click on the mode switch brings the
#     tool row: in Fit Page, where the zoom follows the view's height, the page stays
#     where the jump put it, its top below the row.
#  5. Ctrl+O with no script running and the pointer never moved: when the file dialog (a
#     stand-in program that answers after a moment) answers, the window wakes and shows
#     the chosen file's page.
# Each step waits for what it looks for (a state line, a shape, a picture), never for a time.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 710
need xdotool
need tesseract tesseract-ocr
export NORVANE_CACHE_DIR="$T/cache" NORVANE_DATA_DIR="$T/data"
"$prog" --make-sample "$T/report.pdf" >/dev/null || fail "--make-sample: exit $?"
cp "$(dirname "$0")/lib/x_screen.py" "$T/"

cat > "$T/lib.sh" <<'LIB'
. "$NORVANE_TEST_LIB/waiting.sh"
# said OUT TEXT [N]: waits for the program ($pid) to have written a line holding TEXT to
# OUT (N of them), a minute at most.
said() {
  for _ in $(seq 600); do
    [ "$(grep -cF -- "$2" "$1")" -ge "${3:-1}" ] && return 0
    kill -0 "$pid" 2>/dev/null || { echo "the program ended before saying: $2"; return 1; }
    sleep 0.1
  done
  echo "the program did not say within a minute: $2"
  return 1
}
focus() {
  win="$(norvane_window)"
  xdotool windowfocus --sync "$win"
}
ended() {
  for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then echo "still open a minute after its script ended"; kill -KILL "$pid"; fi
  wait "$pid" || echo "exit status $?"
}
# shape NAME: waits for the pointer to show the shape NAME, half a minute at most.
shape() {
  local now=""
  for _ in $(seq 300); do
    now="$(python3 "$dir/x_screen.py" cursor)"
    [ "$now" = "$1" ] && return 0
    sleep 0.1
  done
  echo "the pointer shows \"$now\", not \"$1\" ($2)"
  return 1
}
# button: the box "x0 y0 x1 y1" of the banner's accent button (plain or hovered), waiting
# half a minute at most for it to show; "none" when it does not.
button() {
  local box=""
  for _ in $(seq 300); do
    box="$(python3 "$dir/x_screen.py" find 13695c,187a6b 60 200)"
    [ -n "$box" ] && { echo "$box"; return 0; }
    sleep 0.1
  done
  echo none
}
# click X Y HOLD: a press at (X, Y), released at once or after HOLD seconds.
click() {
  xdotool mousemove --sync "$1" "$2"
  if [ "$3" = 0 ]; then xdotool click 1; else xdotool mousedown 1; sleep "$3"; xdotool mouseup 1; fi
}
LIB

# 1. Esc and Ctrl+F. After each Esc the next keys go on only when the tab is still there
# without a card over it: the search after the go-to Esc, the page jump after the search's.
cat > "$T/keys.txt" <<'SCRIPT'
wait-rendered
insert-blank 5
wait-shows dirty=true
page 1
wait-rendered
wait-shows mode=View page=1/6
wait-shows search query="wheelbarrows" matches=
wait-shows search query="budget" matches=
wait-shows search query="" matches=0
wait-shows mode=View page=2/6
quit
SCRIPT
cat > "$T/keys.sh" <<'DRIVE'
. "$1/lib.sh"
dir="$1" prog="$2" out="$1/keys.out"
NORVANE_AUTOMATION="$dir/keys.txt" "$prog" "$dir/report.pdf" >"$out" 2>"$dir/keys.err" & pid=$!
said "$out" "automation: wait-shows: tab 0* report.pdf mode=View page=1/6" || exit 1
focus
xdotool key --delay 0 ctrl+alt+g
xdotool type --delay 0 4
xdotool key --delay 0 Escape
xdotool key --delay 0 ctrl+f
xdotool key --delay 0 Escape
xdotool key --delay 0 ctrl+f
xdotool type --delay 0 wheelbarrows
xdotool key --delay 0 Return
said "$out" 'automation: wait-shows: search query="wheelbarrows" matches=' || exit 1
xdotool key --delay 0 ctrl+f
xdotool type --delay 0 budget
xdotool key --delay 0 Return
said "$out" 'automation: wait-shows: search query="budget" matches=' || exit 1
xdotool key --delay 0 Escape
said "$out" 'automation: wait-shows: search query="" matches=0' || exit 1
xdotool key --delay 0 ctrl+alt+g
xdotool type --delay 0 2
xdotool key --delay 0 Return
ended
DRIVE
said="$(in_display 1280x800 bash "$T/keys.sh" "$T" "$prog")" || fail "Esc and Ctrl+F: $said
$(cat "$T/keys.out")"
[ -z "$said" ] || fail "Esc and Ctrl+F: $said
$(cat "$T/keys.out")"
out="$(cat "$T/keys.out")"
grep -qE '^automation: wait-shows: search query="wheelbarrows" matches=[1-9]' <<<"$out" ||
  fail "the first search found nothing: $out"
grep -qE '^automation: wait-shows: search query="budget" matches=[1-9]' <<<"$out" ||
  fail "Ctrl+F did not let the new query replace the old: $out"
grep -q '^automation: wait-shows: tab 0\* report.pdf mode=View page=2/6 .* dirty=true ' <<<"$out" ||
  fail "after Esc in the search field the keys no longer reached the tab: $out"

# 2. The banners' buttons, clicked for real. The script waits for the driver (wait-file)
# between the cases.
#    case: page, where (the button or the × beside it), hold in seconds, what shows after
cases="3:button:0:mode=Fill 3:button:0.3:mode=Fill 4:button:0:undo=Some(\"Recognize_Text\") 3:close:0.3:banner-gone"
{
  echo wait-rendered
  n=0
  for c in $cases; do
    IFS=: read -r page _ _ shows <<<"$c"
    n=$((n + 1))
    printf 'mode view\npage %s\nwait-rendered\nwait-file %s/ready-%s\n' "$page" "$T" "$n"
    [ "$shows" = banner-gone ] || printf 'wait-shows %s\n' "${shows//_/ }"
    printf 'wait-file %s/checked-%s\n' "$T" "$n"
  done
  echo quit
} > "$T/banners.txt"
cat > "$T/banners.sh" <<'DRIVE'
. "$1/lib.sh"
dir="$1" prog="$2" out="$1/banners.out" cases="$3"
NORVANE_AUTOMATION="$dir/banners.txt" "$prog" "$dir/report.pdf" >"$out" 2>"$dir/banners.err" & pid=$!
n=0
for c in $cases; do
  IFS=: read -r page where hold shows <<<"$c"
  n=$((n + 1))
  said "$out" "automation: wait-file $dir/ready-$n" || exit 1
  [ "$n" = 1 ] && focus
  xdotool mousemove --sync 5 5
  box="$(button)"
  [ "$box" != none ] || { echo "no banner button on page $page"; exit 1; }
  read -r x0 y0 x1 y1 <<<"$box"
  if [ "$where" = button ]; then x=$(( (x0 + x1) / 2 )); else x=$(( x1 + 20 )); fi
  click "$x" $(( (y0 + y1) / 2 )) "$hold"
  touch "$dir/ready-$n"
  if [ "$shows" = banner-gone ]; then
    xdotool mousemove --sync 5 5
    for _ in $(seq 300); do [ -z "$(python3 "$dir/x_screen.py" find 13695c,187a6b 60 200)" ] && break; sleep 0.1; done
    [ -z "$(python3 "$dir/x_screen.py" find 13695c,187a6b 60 200)" ] || { echo "the × left the banner up"; exit 1; }
  else
    shown=$((${shown:-0} + 1))
    said "$out" "automation: wait-shows: tab 0* report.pdf" "$shown" || exit 1
  fi
  touch "$dir/checked-$n"
done
ended
DRIVE
said="$(in_display 1280x800 bash "$T/banners.sh" "$T" "$prog" "$cases")" || fail "banners: $said
$(cat "$T/banners.out")"
[ -z "$said" ] || fail "banners: $said
$(cat "$T/banners.out")"
for shows in 'mode=Fill' 'undo=Some("Recognize Text")'; do
  grep -q "^automation: wait-shows: tab 0\* .*$shows" "$T/banners.out" ||
    fail "a click on a banner's button did not show $shows: $(cat "$T/banners.out")"
done
[ "$(grep -c '^automation: wait-shows: tab 0\* .*mode=Fill' "$T/banners.out")" = 2 ] ||
  fail "the quick and the held click on Fill & Sign did not both act: $(cat "$T/banners.out")"

# 3. The pointer over the page, tool by tool; the script waits for the driver between them.
# A drawn signature is made (and chosen) first, so that the Sign tool aims at once. A
# placed check's handles are found by its accent outline on the form's page (the corner squares
# at its bottom, the circle above it), then dragged.
#    case: mode word, tool word (or the handle dragged), shape
cases="fill:check:tcross fill:date:tcross fill:text:xterm fill:sign:tcross edit-tool:whiteout:tcross"
cases="$cases edit-tool:redact:tcross placed:corner:tcross placed:circle:tcross"
{
  printf 'wait-rendered\nmode fill\nsignature-drawn\n'
  n=0
  for c in $cases; do
    IFS=: read -r word tool _ <<<"$c"
    n=$((n + 1))
    case "$word" in
      fill) printf 'mode fill\ntool %s\n' "$tool" ;;
      placed) printf 'mode fill\ntool fill\npage 3\nplace-check 300 600 3\nwait-rendered\n' ;;
      *) printf 'edit-tool %s\n' "$tool" ;;
    esac
    printf 'wait-file %s/shape-%s\n' "$T" "$n"
  done
  echo quit
} > "$T/shapes.txt"
cat > "$T/shapes.sh" <<'DRIVE'
. "$1/lib.sh"
dir="$1" prog="$2" out="$1/shapes.out" cases="$3"
NORVANE_AUTOMATION="$dir/shapes.txt" "$prog" "$dir/report.pdf" >"$out" 2>"$dir/shapes.err" & pid=$!
n=0
for c in $cases; do
  IFS=: read -r word tool want <<<"$c"
  n=$((n + 1))
  said "$out" "automation: wait-file $dir/shape-$n" || exit 1
  if [ "$word" = placed ]; then
    xdotool mousemove --sync 5 5
    box="$(python3 "$dir/x_screen.py" find 1f8a7a 110 760 230 1250)"
    [ -n "$box" ] || { echo "no placed check on the page"; exit 1; }
    read -r x0 y0 x1 y1 <<<"$box"
    if [ "$tool" = corner ]; then x=$((x1 - 6)) y=$((y1 - 6)); else x=$(((x0 + x1) / 2)) y=$((y0 + 8)); fi
    xdotool mousemove --sync "$x" "$y" mousedown 1
    xdotool mousemove --sync $((x + 24)) $((y + 18))
    shape "$want" "dragging the placed check's $tool" || exit 1
    xdotool mouseup 1
  else
    xdotool mousemove --sync 640 420
    shape "$want" "$word $tool" || exit 1
  fi
  xdotool mousemove --sync 5 5
  touch "$dir/shape-$n"
done
ended
DRIVE
said="$(in_display 1280x800 bash "$T/shapes.sh" "$T" "$prog" "$cases")" || fail "pointer shapes: $said"
[ -z "$said" ] || fail "pointer shapes: $said
$(cat "$T/shapes.out")"

# 4. Fit Page, Ctrl+Alt+G, 3, Enter, then a click in the middle of the mode switch (Fill &
# Sign). The page's place is read after the jump and after the click.
cat > "$T/jump.txt" <<'SCRIPT'
wait-rendered
zoom fit-page
wait-shows mode=View page=1/5
wait-shows mode=View page=3/5
wait-rendered
wait-shows scroll
print-layout
wait-shows mode=Fill page=3/5
wait-rendered
wait-shows scroll
quit
SCRIPT
cat > "$T/jump.sh" <<'DRIVE'
. "$1/lib.sh"
dir="$1" prog="$2" out="$1/jump.out"
# Settings of its own: the earlier scripts' quit left the file's reading spot in theirs.
NORVANE_DATA_DIR="$dir/jump-data" NORVANE_AUTOMATION="$dir/jump.txt" "$prog" "$dir/report.pdf" >"$out" 2>"$dir/jump.err" & pid=$!
said "$out" "automation: wait-shows: tab 0* report.pdf mode=View page=1/5" || exit 1
focus
xdotool key --delay 0 ctrl+alt+g
xdotool type --delay 0 3
xdotool key --delay 0 Return
said "$out" 'layout "bar modes"' || exit 1
read -r x0 y0 x1 y1 <<<"$(sed -n 's/^layout "bar modes" x0=\([0-9]*\)[.0-9]* y0=\([0-9]*\)[.0-9]* x1=\([0-9]*\)[.0-9]* y1=\([0-9]*\).*/\1 \2 \3 \4/p' "$out")"
click $(((x0 + x1) / 2)) $(((y0 + y1) / 2)) 0
ended
DRIVE
said="$(in_display 1280x800 bash "$T/jump.sh" "$T" "$prog")" || fail "jump, then a mode: $said
$(cat "$T/jump.out")"
[ -z "$said" ] || fail "jump, then a mode: $said
$(cat "$T/jump.out")"
tops="$(sed -n 's/^automation: wait-shows: scroll .* page-top=\(-\?[0-9.]*\)$/\1/p' "$T/jump.out")"
python3 - $tops <<'PY' || fail "the page did not keep its place below the tool row (its top after the jump, after the mode): $tops"
import sys
jumped, moded = (float(v) for v in sys.argv[1:])
assert jumped >= 0 and abs(moded - jumped) <= 1
PY

# 5. The window sleeps while nothing changes: the dialog's answer, from another process,
# must wake it. The page is all magenta; the driver looks for it on the screen.
PYTHONPATH="$(dirname "$0")/lib" python3 - "$T/magenta.pdf" <<'PY'
import sys
from pdf_objects import write_pdf
content = b"1 0 1 rg 0 0 200 200 re f"
write_pdf(sys.argv[1], [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)])
PY
cat > "$T/dialog" <<DIALOG
#!/bin/sh
sleep 1
echo "$T/magenta.pdf"
DIALOG
chmod +x "$T/dialog"
cat > "$T/open.sh" <<'DRIVE'
. "$1/lib.sh"
prog="$2" dir="$1"
# No update check while it runs, no script: nothing else wakes the window.
NORVANE_UPDATE_DELAY=3600 NORVANE_FILE_DIALOG="$dir/dialog" "$prog" >"$dir/open.out" 2>"$dir/open.err" & pid=$!
focus
xdotool key --delay 0 ctrl+o
# A minute at most: two busy cores may take long to start the window and open the file.
shown=
for _ in $(seq 600); do
  shown="$(python3 "$dir/x_screen.py" find ff00ff 400 402)"
  [ -n "$shown" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$shown" ] || echo "the chosen file's page did not show"
kill -TERM "$pid"
wait "$pid" || echo "exit status $?"
DRIVE
said="$(in_display 1280x800 bash "$T/open.sh" "$T" "$prog")" || fail "Ctrl+O: $said $(cat "$T/open.err")"
[ -z "$said" ] || fail "Ctrl+O: $said $(cat "$T/open.err")"
echo ok
