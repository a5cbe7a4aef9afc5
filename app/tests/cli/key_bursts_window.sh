#!/usr/bin/env bash
# Keys sent in one burst, as auto-type tools and fast typists send them, to a window that
# runs no script (real keys under a virtual display; nothing but the keys drives its frames):
#  1. In Fill & Sign, with "A" typed into the first of three fields, Tab B Tab P Return
#     writes A, B and P into the three fields in order, in each of ten runs (the fields'
#     values read back from the file saved with Ctrl+S).
#  2. Ctrl+Tab and Ctrl+Shift+Tab, their keys held from 0 to 120 ms, Ctrl let go before
#     or after Tab, the pointer resting over the page, move to the next and the previous
#     tab, one tab each time, and two tabs for two presses in one burst; three documents
#     open (each page all of one colour).
# Each step waits for what it looks for (a colour on the screen, the saved file), never
# for a time; the key hold times are what is tried.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 850
need xdotool
need qpdf
export NORVANE_CACHE_DIR="$T/cache" NORVANE_DATA_DIR="$T/data"
cp "$(dirname "$0")/lib/x_screen.py" "$T/"

# The form: three text fields in a column, a magenta square left of the first (looked
# for right of the sidebar, whose thumbnail shows it too).
PYTHONPATH="$(dirname "$0")/lib" python3 - "$T/form.pdf" <<'PY'
import sys
from pdf_objects import write_pdf
content = b"1 0 1 rg 40 702 24 24 re f"
fields = [(b"first", 700), (b"second", 640), (b"third", 580)]
objs = [b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R 7 0 R] /DA (/Helv 12 Tf 0 g) >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [5 0 R 6 0 R 7 0 R] >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)]
for name, y in fields:
    objs.append(b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (%s) /Rect [80 %d 400 %d] /P 3 0 R /F 4 >>"
                % (name, y, y + 28))
write_pdf(sys.argv[1], objs)
PY
# The documents of the Ctrl+Tab run: one page each, all red, all green, all blue.
for c in "red:1 0 0" "green:0 1 0" "blue:0 0 1"; do
  PYTHONPATH="$(dirname "$0")/lib" python3 - "$T/${c%%:*}.pdf" "${c#*:}" <<'PY'
import sys
from pdf_objects import write_pdf
content = b"%s rg -10 -10 632 812 re f" % sys.argv[2].encode()
write_pdf(sys.argv[1], [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
                        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)])
PY
done

cat > "$T/lib.sh" <<'LIB'
. "$NORVANE_TEST_LIB/waiting.sh"
focus() {
  waiting "the window to show"
  win="$(norvane_window)"
  xdotool windowfocus --sync "$win"
}
# box COLOURS [Y0 Y1 X0 X1]: the box of those colours on the screen, or nothing.
box() { python3 "$dir/x_screen.py" find "$1" "${2:-0}" "${3:-800}" "${4:-0}" "${5:-1280}"; }
# until_box COLOURS Y0 Y1 X0 X1 [BELOW]: waits twenty seconds at most for a box of those
# colours there (its top more than 10 pixels below BELOW when given), and gives it.
until_box() {
  local b
  waiting "a box of $1 in rows $2-$3, columns $4-$5${6:+, its top below $6}"
  for _ in $(seq 100); do
    b="$(box "$1" "$2" "$3" "$4" "$5")"
    if [ -n "$b" ] && { [ -z "${6:-}" ] || [ "$(cut -d' ' -f2 <<<"$b")" -gt $(( $6 + 10 )) ]; }; then
      echo "$b"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
ended() {
  waiting "the program to end after SIGTERM"
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && kill -KILL "$pid"
  wait "$pid" || true
}
LIB

# 1. The burst in the form.
cat > "$T/form.sh" <<'DRIVE'
. "$1/lib.sh"
dir="$1" prog="$2" run="$3" doc="$1/form-$3.pdf"
cp "$dir/form.pdf" "$doc"
"$prog" "$doc" >"$dir/form-$run.out" 2>"$dir/form-$run.err" & pid=$!
before="$(until_box ff00ff 0 800 240 1280)" || { echo "run $run: the form did not show"; exit 1; }
focus
xdotool mousemove --sync 5 795
xdotool key --delay 0 ctrl+3
# Fill & Sign's tool row moves the page down.
m="$(until_box ff00ff 0 800 240 1280 "$(cut -d' ' -f2 <<<"$before")")" || { echo "run $run: Fill & Sign did not come"; exit 1; }
read -r x0 y0 x1 y1 <<<"$m"
# The field starts 16 points right of the square's right edge, 24 points wide.
scale="$(( (x1 - x0 + 1) * 1000 / 24 ))"
xdotool mousemove --sync $(( x1 + 16 * scale / 1000 + 40 )) $(( (y0 + y1) / 2 )) click 1
# The typing box's accent outline around the field.
until_box 1f8a7a "$((y0 - 8))" "$((y1 + 8))" "$((x1 + 4))" 1280 >/dev/null ||
  { echo "run $run: the first field did not take the typing"; exit 1; }
inode="$(stat -c %i "$doc")"
xdotool type --delay 0 A
xdotool key --delay 0 Tab B Tab P Return
saved=
waiting "Ctrl+S to save the form"
for _ in $(seq 60); do
  xdotool key --delay 0 ctrl+s
  for _ in $(seq 10); do
    [ "$(stat -c %i "$doc")" != "$inode" ] && { saved=1; break 2; }
    sleep 0.1
  done
done
[ -n "$saved" ] || echo "run $run: Ctrl+S did not save"
ended
DRIVE
for run in $(seq 10); do
  said="$(in_display 1280x800 bash "$T/form.sh" "$T" "$prog" "$run")" || fail "form run $run: $said"
  [ -z "$said" ] || fail "$said
$(cat "$T/form-$run.err")"
done
python3 - "$T" <<'PY' || fail "Tab B Tab P Return after A"
import json, subprocess, sys
wrong = []
for run in range(1, 11):
    doc = json.loads(subprocess.run(["qpdf", "--json", "--json-key=acroform", f"{sys.argv[1]}/form-{run}.pdf"],
                                    check=True, capture_output=True, text=True).stdout)
    values = {f["fullname"]: str(f["value"]).removeprefix("u:") for f in doc["acroform"]["fields"]}
    got = [values.get(k) for k in ("first", "second", "third")]
    if got != ["A", "B", "P"]:
        wrong.append(f"run {run}: {got}")
print(f"{10 - len(wrong)} of 10 runs wrote A, B, P", file=sys.stderr)
assert not wrong, "\n".join(wrong)
PY

# 2. Ctrl+Tab. Each case: the direction (+ next, - previous), how long Tab is held (ms),
# and whether Ctrl is let go before Tab (early) or after it (late).
cases=""
for hold in 0 0 15 30 50 80 120; do
  for order in late early; do cases="$cases +:$hold:$order -:$hold:$order"; done
done
cases="$cases +:0:late +:0:late +:0:late -:0:late -:0:late -:0:late"
# Two presses in one burst, as xdotool sends them: two tabs on.
cases="$cases +:0:twice -:0:twice +:0:twice -:0:twice"
cat > "$T/tabs.sh" <<'DRIVE'
. "$1/lib.sh"
dir="$1" prog="$2" cases="$3"
"$prog" "$dir/red.pdf" "$dir/green.pdf" "$dir/blue.pdf" >"$dir/tabs.out" 2>"$dir/tabs.err" & pid=$!
colours=(ff0000 00ff00 0000ff)
# A patch of the page in the middle of the window shows which document is up.
shown() {
  local i
  for i in 0 1 2; do [ -n "$(box "${colours[$i]}" 390 410 630 650)" ] && { echo "$i"; return 0; }; done
  echo none
}
until_box ff0000,00ff00,0000ff 390 410 630 650 >/dev/null || { echo "no document showed"; exit 1; }
focus
xdotool mousemove --sync 640 400
# All three documents are open: the last one opened is up once they are.
until_box 0000ff 390 410 630 650 >/dev/null || { echo "the third document did not show"; exit 1; }
now=2 right=0 n=0
for c in $cases; do
  IFS=: read -r way hold order <<<"$c"
  n=$((n + 1))
  if [ "$order" = twice ]; then
    if [ "$way" = + ]; then want=$(( (now + 2) % 3 )); xdotool key --delay 0 ctrl+Tab ctrl+Tab
    else want=$(( (now + 1) % 3 )); xdotool key --delay 0 ctrl+shift+Tab ctrl+shift+Tab; fi
  else
    if [ "$way" = + ]; then want=$(( (now + 1) % 3 )); xdotool keydown ctrl keydown Tab
    else want=$(( (now + 2) % 3 )); xdotool keydown ctrl keydown shift keydown Tab; fi
    [ "$hold" = 0 ] || sleep "0.$(printf %03d "$hold")"
    if [ "$order" = early ]; then xdotool keyup ctrl; [ "$way" = - ] && xdotool keyup shift; xdotool keyup Tab
    else xdotool keyup Tab; [ "$way" = - ] && xdotool keyup shift; xdotool keyup ctrl; fi
  fi
  if until_box "${colours[$want]}" 390 410 630 650 >/dev/null; then
    right=$((right + 1))
  else
    now="$(shown)"
    echo "case $n ($c): $now shows, not $want"
    [ "$now" != none ] || exit 1
    continue
  fi
  now=$want
done
total=$n
# A stray move after the last case shows too.
xdotool key --delay 0 ctrl+Tab
want=$(( (now + 1) % 3 ))
until_box "${colours[$want]}" 390 410 630 650 >/dev/null || echo "the last Ctrl+Tab: $(shown) shows, not $want"
echo "$right of $total right" >"$dir/tabs.count"
ended
DRIVE
said="$(in_display 1280x800 bash "$T/tabs.sh" "$T" "$prog" "$cases")" || fail "Ctrl+Tab: $said"
echo "Ctrl+Tab: $(cat "$T/tabs.count" 2>/dev/null)" >&2
[ -z "$said" ] || fail "Ctrl+Tab:
$said"
echo ok
