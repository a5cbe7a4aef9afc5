#!/usr/bin/env bash
# What another thread or program answers shows on its own: the window sleeps while
# nothing changes, and nothing here wakes it but the answer. No automation script (its
# driver draws frames on its own), real keys and clicks (xdotool), a stand-in file
# dialog that answers after a moment, the screen read back; while the test waits the
# pointer stays where the last click left it. Each case runs NORVANE_WAKE_RUNS times (20
# unless given; more by hand), those that click through the window a quarter as often,
# and a result that does not show is a miss:
#  1. started with a file whose page takes about half a second to draw: the page shows;
#  2. Ctrl+O: the chosen file's page shows (Ctrl+W closes it again);
#  3. Combine Files… on the home screen: the combined document shows (closed unsaved);
#  4. Pages mode's Insert ▸ Pages from a File…: the inserted page shows (Ctrl+Z undoes it);
#  5. Export as Images: the exported picture is written and the status line says so;
#  6. Save As onto the file of another open tab: the refusal notice shows (Enter closes it);
#  7. started with a page drawn apart, Ctrl+A then Ctrl+C before its text is read (the
#     pointer off the page): the copy waits for the text without the window waiting,
#     and the clipboard gets the page's words;
#  8. Edit mode, a click on a line and typing at once: the editor opens once the page's
#     objects are listed (the window going on meanwhile), the keys typed wait for it and
#     land in it, and Return writes the line: the page shows it;
# and the window left alone rests: under 1 % of a core.
# A miss is a result that has not shown after 20 seconds while the program rests; a
# program still at work is only slow. After a miss the pointer is moved a pixel, which
# wakes the window, and the case goes on.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 810
need xdotool
need tesseract tesseract-ocr
need xclip
runs="${NORVANE_WAKE_RUNS:-20}"
# Each of the two runs below repeats its cases many times: on two busy cores one takes
# many minutes. Every wait in them has a limit of its own, so a run as a whole is held
# only to the test's own limit.
display_limit="${NORVANE_TEST_LIMIT:-1800}"
few=$(((runs + 3) / 4))
cp "$(dirname "$0")/lib/x_screen.py" "$T/"

# The pages, each one colour all over: magenta, cyan; heavy.pdf is magenta drawn as
# 300,000 small squares over a square of its own, which takes about half a second.
PYTHONPATH="$(dirname "$0")/lib" python3 - "$T" <<'PY'
import sys
from pdf_objects import write_pdf
def page(path, content):
    write_pdf(path, [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                     b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)])
page(sys.argv[1] + "/magenta.pdf", b"1 0 1 rg 0 0 200 200 re f")
page(sys.argv[1] + "/cyan.pdf", b"0 1 1 rg 0 0 200 200 re f")
squares = b"".join(b"%.2f %.2f .3 .3 re f\n" % (0.36 * (i % 548), 0.36 * (i // 548)) for i in range(300000))
page(sys.argv[1] + "/heavy.pdf", b"1 0 1 rg 0 0 200 200 re f\n" + squares)
PY
# Words beside a form of 6,000 fills in dark blue, drawn apart.
python3 "$(dirname "$0")/lib/reading_pdf.py" heavyform "$T/words.pdf"
text_pdf "$T/bill.pdf" Helvetica "Total due 1234"
cat > "$T/dialog" <<DIALOG
#!/bin/sh
sleep 0.5
cat "$T/answer"
DIALOG
chmod +x "$T/dialog"

cat > "$T/lib.sh" <<'LIB'
. "$NORVANE_TEST_LIB/waiting.sh"
export NORVANE_UPDATE_DELAY=3600 NORVANE_FILE_DIALOG="$dir/dialog"
export NORVANE_CACHE_DIR="$dir/cache-$run" NORVANE_DATA_DIR="$dir/data-$run"
misses=0 longest=0 longest_what=
# start [FILE]: the program, on FILE; waits for its window and gives it the keys.
start() {
  "$prog" "$@" >"$dir/out" 2>"$dir/err" & pid=$!
  waiting "the window to show ($run)"
  win="$(norvane_window)"
  xdotool windowfocus --sync "$win"
}
stop() {
  waiting "the program to end after SIGTERM ($run)"
  kill -TERM "$pid"
  wait "$pid" || { echo "exit status $? $(cat "$dir/err")"; exit 1; }
}
# shows COLOURS Y0 Y1 [X0 X1]: the screen shows one of COLOURS there; hidden: none.
shows() { [ -n "$(python3 "$dir/x_screen.py" find "$@")" ]; }
hidden() { ! shows "$@"; }
# reads WORD: the screen shows a word starting with WORD; unread: none.
reads() { [ -n "$(python3 "$dir/x_screen.py" word "$1")" ]; }
unread() { ! reads "$1"; }
# copied TEXT: the clipboard holds TEXT (the program owns it: it is empty once it ends).
copied() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ]; }
# in_status WORD: the view bar along the window's bottom shows a word starting with WORD;
# out_of_status: none. The status line there shows for five seconds: the band alone
# reads in a fraction of the time the whole screen takes, so that a busy machine still
# reads it in time.
in_status() { [ -n "$(python3 "$dir/x_screen.py" word "$1" 760 800)" ]; }
out_of_status() { ! in_status "$1"; }
# ticks: the program's processor time so far (all its threads), in hundredths of a second.
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
# await CASE N CHECK ARG...: waits until CHECK ARG... holds. It is a miss when it does not
# within 20 seconds while the program rests (fewer than 25 ticks, a twentieth of a core,
# over the last 5 seconds; a window that sleeps uses next to none, a window at work far
# more): the window sleeps with the answer not shown. A program still at work is slow,
# not asleep (a busy machine draws a heavy page for many seconds).
# After a miss the pointer moves a pixel, which wakes the window, and the wait goes on;
# it fails once the program has rested a minute since then without showing it, or after
# five minutes in all. The longest wait is kept (in whole seconds), to show how near a
# busy machine comes to the 20 seconds.
await() {
  local what="$1 $2" start=$SECONDS moved= span_at=$SECONDS span_ticks rest_since= now; shift 2
  span_ticks=$(ticks)
  waiting "$what: $*"
  until "$@"; do
    kill -0 "$pid" 2>/dev/null || { echo "the program ended: $what $(cat "$dir/err")"; exit 1; }
    if [ $((SECONDS - span_at)) -ge 5 ]; then
      now=$(ticks)
      if [ $((now - span_ticks)) -lt 25 ]; then rest_since="${rest_since:-$span_at}"; else rest_since=; fi
      span_at=$SECONDS span_ticks=$now
    fi
    if [ -z "$moved" ] && [ $((SECONDS - start)) -ge 20 ] && [ -n "$rest_since" ]; then
      echo "miss: $what"
      misses=$((misses + 1)) moved=$SECONDS
      xdotool mousemove_relative --sync 1 0
    fi
    if [ -n "$moved" ] && [ -n "$rest_since" ] && [ $((SECONDS - (rest_since > moved ? rest_since : moved))) -ge 60 ]; then
      echo "not even after a pointer move: $what"
      exit 1
    fi
    [ $((SECONDS - start)) -lt 300 ] || { echo "not within five minutes, the program at work: $what"; exit 1; }
    sleep 0.1
  done
  [ $((SECONDS - start)) -lt "$longest" ] || longest=$((SECONDS - start)) longest_what="$what"
}
# click X Y: a click there; the pointer stays.
click() { xdotool mousemove --sync "$1" "$2" click 1; }
# at WORD: the centre "x y" of the first word on the screen starting with WORD.
at() {
  local xy=
  waiting "the word $1 on the screen"
  for _ in $(seq 30); do
    xy="$(python3 "$dir/x_screen.py" word "$1")"
    [ -n "$xy" ] && { echo "$xy"; return 0; }
    sleep 0.2
  done
  echo "no \"$1\" on the screen" >&2
  return 1
}
accent=13695c,187a6b
LIB

# 1. A slow first page, at start. The page is looked for across the window's middle row.
cat > "$T/launch.sh" <<'DRIVE'
dir="$1" prog="$2" runs="$3" few="$4" run=launch; . "$dir/lib.sh"
for n in $(seq "$runs"); do
  start "$dir/heavy.pdf"
  await launch "$n" shows ff00ff 400 402
  stop
done

# 7. Select All and Copy on a page drawn apart, its text not read yet: the pointer rests
# on the status bar, off the page, so that nothing else asks for the text.
for n in $(seq "$few"); do
  xdotool mousemove --sync 5 795
  start "$dir/words.pdf"
  await words-drawn "$n" shows 004d99 300 700
  xdotool key --delay 0 ctrl+a ctrl+c
  await copied "$n" copied "Patterned garden words"
  stop
done

# 8. A line changed in Edit mode, typed right after the click.
for n in $(seq "$few"); do
  start "$dir/bill.pdf"
  await bill "$n" reads Total
  xdotool key --delay 0 ctrl+4
  await edit-mode "$n" reads Whiteout
  read -r x y <<<"$(at Total)"
  xdotool mousemove --sync "$x" "$y" click 1 type --delay 0 "Paid $n"
  xdotool key --delay 0 Return
  await edited "$n" reads Paid
  stop
done
echo "longest wait: $longest s ($longest_what)"
echo "misses: $misses"
DRIVE

# 2-6 in one window.
cat > "$T/session.sh" <<'DRIVE'
dir="$1" prog="$2" runs="$3" few="$4" run=session; . "$dir/lib.sh"
start
# The home screen's Open… button (the accent one, on the left); Combine Files… is the
# next below.
await home 0 shows "$accent" 200 700 0 640
read -r x0 y0 x1 y1 <<<"$(python3 "$dir/x_screen.py" find "$accent" 200 700 0 640)"
open_x=$(((x0 + x1) / 2)) combine_y=$((y1 + 8 + (y1 - y0 + 1) / 2))

# 2. Open, and close again.
echo "$dir/magenta.pdf" >"$dir/answer"
for n in $(seq "$runs"); do
  xdotool key --delay 0 ctrl+o
  await open "$n" shows ff00ff 400 402
  xdotool key --delay 0 ctrl+w
  await open-closed "$n" hidden ff00ff 400 402
done

# 3. Combine, then close without saving: Don’t Save is right of the accent Save.
printf '%s\n' "$dir/magenta.pdf" "$dir/cyan.pdf" >"$dir/answer"
for n in $(seq "$few"); do
  click "$open_x" "$combine_y"
  await combine "$n" shows ff00ff 400 402
  xdotool key --delay 0 ctrl+w
  await combine-prompt "$n" shows "$accent" 250 650 300 980
  read -r x0 y0 x1 y1 <<<"$(python3 "$dir/x_screen.py" find "$accent" 250 650 300 980)"
  click $((x1 + 50)) $(((y0 + y1) / 2))
  await combine-closed "$n" hidden ff00ff 400 402
done

# 4. Insert into the cyan page in Pages mode, then undo; the grid is looked for
# magenta across the window.
echo "$dir/cyan.pdf" >"$dir/answer"
xdotool key --delay 0 ctrl+o
await cyan 0 shows 00ffff 400 402
echo "$dir/magenta.pdf" >"$dir/answer"
xdotool key --delay 0 ctrl+5
read -r ix iy <<<"$(at Insert)"
for n in $(seq "$few"); do
  # The cyan page chosen, so that the pages come after it.
  read -r x0 y0 x1 y1 <<<"$(python3 "$dir/x_screen.py" find 00ffff 150 800)"
  click $(((x0 + x1) / 2)) $(((y0 + y1) / 2))
  click "$ix" "$iy"
  await insert-menu "$n" reads File
  [ -n "${fx:-}" ] || read -r fx fy <<<"$(at File)"
  click "$fx" "$fy"
  await insert "$n" shows ff00ff 150 800
  xdotool key --delay 0 ctrl+z
  await insert-undone "$n" hidden ff00ff 150 800
done
xdotool key --delay 0 ctrl+1

# The magenta file beside the cyan one, for 5 and 6.
xdotool key --delay 0 ctrl+o
await open-magenta 0 shows ff00ff 400 402

# 5. Export the magenta page as a picture into a folder of its own: the picture is written
# and the status line names the folder.
# The Export button is an icon at the right end of the top bar (the row of the mode
# switch's "View"), 34 points from the edge of the window, which fills the screen.
read -r _ ey <<<"$(at View)"
ex=1246
for n in $(seq "$few"); do
  mkdir "$dir/shots-$n"
  echo "$dir/shots-$n" >"$dir/answer"
  click "$ex" "$ey"
  await export-menu "$n" reads Images
  [ -n "${gx:-}" ] || read -r gx gy <<<"$(at Images)"
  click "$gx" "$gy"
  await export-panel "$n" reads Resolution
  xdotool key --delay 0 Return
  await exported "$n" in_status "shots-$n"
  [ -n "$(ls -A "$dir/shots-$n")" ] || { echo "export $n: the status line came without a picture"; exit 1; }
done

# 6. Save As onto the cyan file, which is open in the other tab: refused.
echo "$dir/cyan.pdf" >"$dir/answer"
for n in $(seq "$runs"); do
  xdotool key --delay 0 ctrl+shift+s
  await refused "$n" shows "$accent" 250 650 300 980
  xdotool key --delay 0 Return
  await refused-closed "$n" hidden "$accent" 250 650 300 980
done

# Left alone, the window rests: its processor time over five seconds (a measurement,
# not a wait for something), once the export's status line has gone.
await status-gone 0 out_of_status shots-
before=$(ticks)
sleep 5
echo "idle ticks: $(($(ticks) - before))"

echo "longest wait: $longest s ($longest_what)"
echo "misses: $misses"

stop
DRIVE

# Both parts run before either fails, so that a failure shows every miss.
launched="$(in_display 1280x800 bash "$T/launch.sh" "$T" "$prog" "$runs" "$few" 2>&1)" ||
  launched="$launched
(the launch run ended with status $?)"
echo "$launched"
said="$(in_display 1280x800 bash "$T/session.sh" "$T" "$prog" "$runs" "$few" 2>&1)" ||
  said="$said
(the session run ended with status $?)"
echo "$said"
# A run that stopped before its count of misses failed on its own, and says why.
grep -q '^misses: ' <<<"$launched" || fail "the launch run (cases 1, 7 and 8) did not finish: $launched"
grep -q '^misses: ' <<<"$said" || fail "the session run (cases 2-6) did not finish: $said"
grep -q '^misses: 0$' <<<"$launched" || fail "a slow first page, a copy or an edit did not show on its own: $launched"
grep -q '^misses: 0$' <<<"$said" || fail "answers did not show on their own: $said"
idle="$(sed -n 's/^idle ticks: //p' <<<"$said")"
# A hundredth of a core over five seconds is five ticks of a hundredth of a second.
[ "$idle" -le 5 ] || fail "the window left alone used $idle ticks in five seconds"
echo ok
