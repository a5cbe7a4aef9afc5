#!/usr/bin/env bash
# Keys typed at full speed (xdotool with no delay, as a password manager types) under a
# virtual display, every one arriving in order:
#  - a password and Enter unlock a locked file, in each of ten runs;
#  - two fields of the sample report's form, with Tab between them and Backspace
#    corrections, are saved exactly as meant;
#  - a search typed into the search field finds its word;
#  - the signature maker's Type tab takes the typed name, and the page beneath does not
#    scroll (Space is among the keys);
#  - the Settings card keeps its place and size when its section changes;
#  - 60 characters typed in one burst reach a form field, an Annotate text box, the
#    search field and the signature maker's Type tab whole; the time from the last key
#    to the frame that shows them all is logged for each (the figures, not a limit).
# Each step waits for what it looks for (a state line, the saved file), never for a time.
# (Enter and Tab go as keys of their own: typed as "\n" and "\t", xdotool sends keys the
# window does not take for Enter and Tab.)
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 330
need xdotool
need qpdf
need pdftotext poppler-utils
export NORVANE_CACHE_DIR="$T/cache" NORVANE_DATA_DIR="$T/data"

"$prog" --make-sample "$T/report.pdf" >/dev/null || fail "--make-sample: exit $?"
"$prog" --make-sample "$T/plain.pdf" 3 >/dev/null || fail "--make-sample 3: exit $?"
password='Fast typed pa55word, 10/10!'
qpdf --encrypt "$password" "owner-$password" 256 -- "$T/plain.pdf" "$T/secret.pdf"

# The driver's helpers, run inside the virtual display.
cat > "$T/lib.sh" <<'LIB'
. "$NORVANE_TEST_LIB/waiting.sh"
# said OUT LINE [N]: waits for the program ($pid) to have written LINE to OUT (N times),
# a minute at most.
said() {
  local out="$1" line="$2" times="${3:-1}"
  for _ in $(seq 600); do
    [ "$(grep -cxF -- "$line" "$out")" -ge "$times" ] && return 0
    kill -0 "$pid" 2>/dev/null || { echo "the program ended before saying: $line"; return 1; }
    sleep 0.1
  done
  echo "the program did not say within a minute: $line"
  return 1
}
# focus: gives the window the keyboard.
focus() {
  win="$(norvane_window)"
  xdotool windowfocus --sync "$win"
}
# ended: waits for the program to end, a minute at most.
ended() {
  for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then echo "still open a minute after its script ended"; kill -KILL "$pid"; fi
  wait "$pid" || echo "exit status $?"
}
LIB

# 1. The locked file, opened ten times in one window: each time the password is typed
# as soon as the password card shows, then Enter.
for run in $(seq 10); do
  [ "$run" = 1 ] || printf 'close\nopen %s\n' "$T/secret.pdf"
  printf 'wait-shows locked\nwait-shows mode=View page=1/3\n'
done >"$T/locked.txt"
echo quit >>"$T/locked.txt"
cat > "$T/locked.sh" <<'DRIVE'
. "$1/lib.sh"
prog="$2" dir="$1" password="$3" out="$1/locked.out"
NORVANE_AUTOMATION="$dir/locked.txt" "$prog" "$dir/secret.pdf" >"$out" 2>"$dir/locked.err" & pid=$!
for run in $(seq 10); do
  said "$out" "automation: wait-shows mode=View page=1/3" "$run" || exit 1
  [ "$run" = 1 ] && focus
  xdotool type --delay 0 -- "$password"
  xdotool key --delay 0 Return
done
ended
DRIVE
said="$(in_display 1280x800 bash "$T/locked.sh" "$T" "$prog" "$password")" || fail "locked file: $said
$(cat "$T/locked.out")"
[ -z "$said" ] || fail "locked file: $said
$(cat "$T/locked.out")"
unlocked="$(grep -c '^automation: wait-shows: tab 0\* .* mode=View page=1/3 ' "$T/locked.out" || true)"
[ "$unlocked" = 10 ] || fail "the typed password opened the file $unlocked times of 10:
$(cat "$T/locked.out")"

# 2. The form: the name, Tab, the e-mail, each with a slip put right by Backspace; then
# Ctrl+S, pressed again until the save shows (a save asked for while the document still
# takes a field in is refused).
cat > "$T/form.txt" <<'SCRIPT'
wait-rendered
mode fill
edit-field full_name
wait-shows dirty=false undo=Some
quit
SCRIPT
cat > "$T/form.sh" <<'DRIVE'
. "$1/lib.sh"
prog="$2" dir="$1"
out="$dir/form.out"
NORVANE_AUTOMATION="$dir/form.txt" "$prog" "$dir/report.pdf" >"$out" 2>"$dir/form.err" & pid=$!
said "$out" "automation: wait-shows dirty=false undo=Some" || exit 1
focus
xdotool type --delay 0 "Maya Okafpr"
xdotool key --delay 0 BackSpace BackSpace
xdotool type --delay 0 "or"
xdotool key --delay 0 Tab
xdotool type --delay 0 "maya.okafor@exmaple"
xdotool key --delay 0 BackSpace BackSpace BackSpace BackSpace BackSpace
xdotool type --delay 0 "ample.org"
for _ in $(seq 30); do
  xdotool key --delay 0 ctrl+s
  for _ in $(seq 20); do grep -q '^automation: wait-shows: ' "$out" && break 2; sleep 0.1; done
done
ended
DRIVE
said="$(in_display 1280x800 bash "$T/form.sh" "$T" "$prog")" || fail "form: $said
$(cat "$T/form.out")"
[ -z "$said" ] || fail "form: $said
$(cat "$T/form.out")"
python3 - "$T/report.pdf" <<'PY' || fail "the saved form: $(cat "$T/form.out")"
import json, subprocess, sys
doc = json.loads(subprocess.run(["qpdf", "--json", "--json-key=acroform", sys.argv[1]], check=True,
                                capture_output=True, text=True).stdout)
values = {f["fullname"]: f["value"] for f in doc["acroform"]["fields"]}
want = {"full_name": "Maya Okafor", "email": "maya.okafor@example.org"}
got = {k: values.get(k) for k in want}
assert got == want or {k: str(v).removeprefix("u:") for k, v in got.items()} == want, got
PY

# 3. One run on the report: a page number typed into the go-to field and Enter (its
# first Enter counts); a search typed into the field; the signature maker's name; the
# Settings card in each of its sections.
word=wheelbarrows
cat > "$T/report.txt" <<SCRIPT
wait-rendered
wait-shows mode=View page=3/5
wait-shows search query="$word"
mode fill
wait-rendered
sign-popover new
sign-tab type
wait-shows scroll
wait-shows signature name="Maya N. Okafor"
wait-shows scroll
sign-popover close
settings
wait-shows settings card
settings signatures
wait-shows settings card
settings updates
wait-shows settings card
settings
wait-shows settings card
quit
SCRIPT
cat > "$T/report.sh" <<'DRIVE'
. "$1/lib.sh"
prog="$2" dir="$1" word="$3"
out="$dir/report.out"
NORVANE_AUTOMATION="$dir/report.txt" "$prog" "$dir/report.pdf" >"$out" 2>"$dir/report.err" & pid=$!
said "$out" "automation: wait-shows mode=View page=3/5" || exit 1
focus
xdotool key --delay 0 ctrl+alt+g
xdotool type --delay 0 3
xdotool key --delay 0 Return
said "$out" "automation: wait-shows search query=\"$word\"" || exit 1
xdotool key --delay 0 ctrl+f
xdotool type --delay 0 "$word"
xdotool key --delay 0 Return
said "$out" 'automation: wait-shows signature name="Maya N. Okafor"' || exit 1
xdotool type --delay 0 "Maya N. Okafor"
ended
DRIVE
said="$(in_display 1280x800 bash "$T/report.sh" "$T" "$prog" "$word")" || fail "report: $said
$(cat "$T/report.out")"
[ -z "$said" ] || fail "report: $said
$(cat "$T/report.out")"
out="$(cat "$T/report.out")"
grep -qE "^automation: wait-shows: search query=\"$word\" matches=[1-9]" <<<"$out" || fail "the search: $out"
grep -qx 'automation: wait-shows: signature name="Maya N. Okafor"' <<<"$out" || fail "the signature's name: $out"
scrolls="$(grep '^automation: wait-shows: scroll ' <<<"$out")"
[ "$(wc -l <<<"$scrolls")" = 2 ] && [ "$(sort -u <<<"$scrolls" | wc -l)" = 1 ] ||
  fail "the page moved while the name was typed: $scrolls"
cards="$(grep '^automation: wait-shows: settings card ' <<<"$out")"
[ "$(wc -l <<<"$cards")" = 4 ] && [ "$(sort -u <<<"$cards" | wc -l)" = 1 ] ||
  fail "the Settings card moved or changed size with its section: $cards"

# 4. Bursts: each field takes the keys ("field text=" shows it empty), the driver types
# 60 characters at full speed and notes the time from the last key until the field shows
# them all.
burst='Riverside plots 12 and 14, watered by Maya N. Okafor at dawn'
cat > "$T/burst.txt" <<SCRIPT
wait-rendered
mode fill
edit-field email
wait-shows field text=""
wait-shows field text="$burst"
commit
mode annotate
tool text
page 1
wait-rendered
click 60 600 1
wait-shows field text=""
wait-shows field text="$burst"
key Escape
mode view
wait-rendered
wait-shows mode=View
wait-shows field text=""
wait-shows field text="$burst"
key Escape
mode fill
wait-rendered
sign-popover new
sign-tab type
wait-shows field text=""
wait-shows field text="$burst"
sign-popover close
quit
SCRIPT
cat > "$T/burst.sh" <<'DRIVE'
. "$1/lib.sh"
prog="$2" dir="$1" burst="$3"
out="$dir/burst.out"
NORVANE_AUTOMATION="$dir/burst.txt" "$prog" "$dir/burst.pdf" >"$out" 2>"$dir/burst.err" & pid=$!
n=0
for field in "form field" "annotate text box" search "signature Type tab"; do
  n=$((n + 1))
  if [ "$field" = search ]; then
    said "$out" "automation: wait-shows mode=View" || exit 1
    xdotool key --delay 0 ctrl+f
  fi
  said "$out" 'automation: wait-shows: field text=""' "$n" || exit 1
  [ "$n" = 1 ] && focus
  xdotool type --delay 0 -- "$burst"
  start="$(date +%s%N)"
  # The shown line is looked for every 10 ms: the figure is the program's, to 10 ms.
  for _ in $(seq 6000); do
    [ "$(grep -cxF -- "automation: wait-shows: field text=\"$burst\"" "$out")" -ge "$n" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  end="$(date +%s%N)"
  printf 'burst: %s: 60 characters shown %d ms after the last key\n' "$field" $(((end - start) / 1000000)) >>"$dir/burst.log"
  # The next field's wait comes after this one's.
  said "$out" "automation: wait-shows: field text=\"$burst\"" "$n" || exit 1
done
ended
DRIVE
"$prog" --make-sample "$T/burst.pdf" >/dev/null || fail "--make-sample: exit $?"
said="$(in_display 1280x800 bash "$T/burst.sh" "$T" "$prog" "$burst")" || fail "burst: $said
$(cat "$T/burst.out")"
[ -z "$said" ] || fail "burst: $said
$(cat "$T/burst.out")"
[ "$(grep -cxF "automation: wait-shows: field text=\"$burst\"" "$T/burst.out")" = 4 ] ||
  fail "a burst did not arrive whole: $(cat "$T/burst.out")"
cat "$T/burst.log"

# 5. Chords at a typing tool's pace (xdotool's 12 ms between key events, the modifier
# released before the key, the whole chord often within one frame): in a form field, an
# Annotate text box and the search field, Ctrl+A then a letter replaces the text and
# Ctrl+V pastes the clipboard, ten times each; in the search field, Shift+Enter steps
# back through the matches ten times. Each chord waits for the field to show the one
# before it; the shown texts are compared at the end.
need xclip
word=garden
"$prog" --make-sample "$T/chords.pdf" >/dev/null || fail "--make-sample: exit $?"
matches="$(pdftotext "$T/chords.pdf" - | grep -oi "$word" | wc -l)"
[ "$matches" -ge 3 ] || fail "the sample has $matches matches of $word"
field_lines() {
  for i in $(seq 0 9); do echo "wait-shows A$i\""; done
  for i in $(seq 0 9); do echo "wait-shows P$i\""; done
}
# The current match after the search and after each Shift+Enter: one back each time.
steps=1
c=1
for _ in $(seq 10); do
  c=$(((c + matches - 2) % matches + 1))
  steps="$steps $c"
done
{
  printf 'wait-rendered\nmode fill\nedit-field email\nwait-shows field text=""\n'
  field_lines
  printf 'commit\nmode annotate\ntool text\npage 1\nwait-rendered\nclick 60 600 1\nwait-shows field text=""\n'
  field_lines
  printf 'key Escape\nmode view\nwait-rendered\nwait-shows mode=View\nwait-shows field text=""\n'
  field_lines
  for c in $steps; do echo "wait-shows search query=\"$word\" matches=$matches current=$c"; done
  echo quit
} >"$T/chords.txt"
cat > "$T/chords.sh" <<'DRIVE'
. "$1/lib.sh"
prog="$2" dir="$1" word="$3" steps="$4"
out="$dir/chords.out"
# saw REGEX N: waits for N lines of the program's that match REGEX, 20 s at most.
saw() {
  for _ in $(seq 1000); do
    [ "$(grep -cE -- "$1" "$out")" -ge "$2" ] && return 0
    kill -0 "$pid" 2>/dev/null || { echo "the program ended before saying: $1"; return 1; }
    sleep 0.02
  done
  echo "the program did not say within 20 s: $1"
  return 1
}
NORVANE_AUTOMATION="$dir/chords.txt" "$prog" "$dir/chords.pdf" >"$out" 2>"$dir/chords.err" & pid=$!
f=0
for field in form annotate search; do
  f=$((f + 1))
  if [ "$field" = search ]; then
    saw '^automation: wait-shows: tab 0\* .* mode=View' 1 || exit 1
    xdotool key --delay 0 ctrl+f
  fi
  saw '^automation: wait-shows: field text=""$' "$f" || exit 1
  [ "$f" = 1 ] && focus
  xdotool type --delay 0 old
  for i in $(seq 0 9); do
    xdotool key ctrl+a
    xdotool type "A$i"
    saw "^automation: wait-shows: field text=\".*A$i\"\$" "$f" || exit 1
  done
  for i in $(seq 0 9); do
    printf 'P%s' "$i" | xclip -selection clipboard 2>/dev/null
    for _ in $(seq 100); do [ "$(xclip -o -selection clipboard)" = "P$i" ] && break; sleep 0.02; done
    xdotool key ctrl+v
    saw "^automation: wait-shows: field text=\".*P$i\"\$" "$f" || exit 1
  done
done
xdotool key ctrl+a
xdotool type "$word"
xdotool key Return
n=0
for c in $steps; do
  n=$((n + 1))
  [ "$n" = 1 ] || xdotool key shift+Return
  saw "^automation: wait-shows: search query=\"$word\" .* current=" "$n" || exit 1
done
ended
DRIVE
said="$(in_display 1280x800 bash "$T/chords.sh" "$T" "$prog" "$word" "$steps")" || fail "chords: $said
$(cat "$T/chords.out")"
[ -z "$said" ] || fail "chords: $said
$(cat "$T/chords.out")"
shown="$(grep -E '^automation: wait-shows: (field text=".+"|search query=)' "$T/chords.out")"
{
  for f in 1 2 3; do
    for i in $(seq 0 9); do echo "automation: wait-shows: field text=\"A$i\""; done
    pasted=A9
    for i in $(seq 0 9); do
      pasted="${pasted}P$i"
      echo "automation: wait-shows: field text=\"$pasted\""
    done
  done
  for c in $steps; do echo "automation: wait-shows: search query=\"$word\" matches=$matches current=$c"; done
} >"$T/chords.want"
replaced="$(grep -cE '^automation: wait-shows: field text="A[0-9]"$' "$T/chords.out" || true)"
echo "chords: Ctrl+A then a letter replaced the text $replaced times of 30 (10 in each field)"
diff <(echo "$shown") "$T/chords.want" >/dev/null ||
  fail "the chords did not reach the fields as typed (shown, then wanted):
$shown
$(cat "$T/chords.want")"
echo ok
