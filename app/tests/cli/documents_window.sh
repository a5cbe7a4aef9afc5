#!/usr/bin/env bash
# Documents in the window under a virtual display: a script opens a file and a sample
# and saves a copy; a file named on the command line is remembered when the window
# is asked to close (SIGTERM).
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 120


tiny_pdf "$T/a.pdf" 3
mkdir -p "$T/copies"

# 1. A script: open, the state lines, a sample, a save elsewhere.
cat > "$T/script.txt" <<SCRIPT
wait 0
open $T/a.pdf $T/missing.pdf
print-state
open-sample long 20
print-state
save $T/copies/saved.pdf
print-state
close
print-state
quit
SCRIPT
out="$(run_automation "$T/script.txt" "$T/run1")" || fail "exit status $? with output: $out"
expect() {  # expect <extended regex>: a whole line of the output matches
  grep -qxE -- "$1" <<<"$out" || fail "no line matching '$1' in:
$out"
}
tab_a="tab 0\\*? a\\.pdf mode=View page=[0-9]+/3 zoom=[0-9]+% layout=Continuous dirty=false undo=None matches=0 rev=1"
expect "alert: “missing\\.pdf” couldn’t be opened: .*/missing\\.pdf doesn’t exist\\."
# Small pages: the current page is the one showing most, not always the first.
expect "tab 0\\* a\\.pdf mode=View page=[0-9]+/3 zoom=[0-9]+% layout=Continuous dirty=false undo=None matches=0 rev=1"
expect "tab 1\\* Long\\.pdf mode=View page=[0-9]+/20 zoom=[0-9]+% layout=Continuous dirty=false undo=None matches=0 rev=1"
expect "automation: save ok"
expect "tab 1\\* saved\\.pdf mode=View page=[0-9]+/20 .* dirty=false .*"
[ "$(grep -cE '^tab ' <<<"$out")" = 6 ] || fail "expected 6 tab lines: $out"
# After closing the active tab only a.pdf is left.
[[ "$(grep -E '^(automation: print-state|tab )' <<<"$out" | tail -n 2 | tr '\n' '|')" =~ ^"automation: print-state|tab 0* a.pdf mode=View page="[0-9]+/3" $(grep -oE 'zoom=[0-9]+%' <<<"$out" | head -n 1) layout=Continuous dirty=false undo=None matches=0 rev=1|"$ ]] \
  || fail "after close: $out"
[ -f "$T/run1/cache/Documents/Long.pdf" ] || fail "the sample was not written to the cache folder"
[ "$(python3 -c 'import sys; print(open(sys.argv[1], "rb").read()[:5])' "$T/copies/saved.pdf")" = "b'%PDF-'" ] \
  || fail "the saved copy is not a PDF"
ls -a "$T/copies" | grep -q '\.saving$' && fail "a temporary file was left beside the copy"

# Files named together on the command line that can't be opened (a picture that isn't
# one, a PDF cut short, a file that isn't there) are told in one notice, each with its
# reason in plain words; the one that opens gets its tab. Named again by the script
# while the notice is up (by another spelling, or a link), each is still told once.
tiny_pdf "$T/good.pdf" 1
printf 'not a picture' > "$T/image.png"
head -c 300 "$T/a.pdf" > "$T/truncated.pdf"
ln -s "$T/truncated.pdf" "$T/cut-link.pdf"
printf 'wait-rendered\nprint-state\nopen %s %s\nprint-state\nquit\n' "$T/./missing.pdf" "$T/cut-link.pdf" > "$T/many.txt"
out="$(run_automation "$T/many.txt" "$T/many" "$T/good.pdf" "$T/image.png" "$T/truncated.pdf" "$T/missing.pdf")" ||
  fail "several files: exit status $? with output: $out"
expect "tab 0\\* good\\.pdf mode=View page=1/1 .*"
# One tab in each print-state.
[ "$(grep -cE '^tab ' <<<"$out")" = 2 ] || fail "several files: not one tab: $out"
! grep -qE '^alert: [4-9] files' <<<"$out" || fail "several files: a file named again was told twice: $out"
# The notice as it stands last.
notice="$(grep -A2 '^alert: ' <<<"$out" | tail -n 3)"
[ "$notice" = "alert: 3 files couldn’t be opened: “truncated.pdf”: This PDF is damaged and can’t be read. Choose another file.
“missing.pdf”: $T/missing.pdf doesn’t exist.
“image.png”: It isn’t a picture that can be read. Choose JPEG, PNG, GIF, BMP, TIFF or WebP images." ] || fail "several files: the notice: $notice
in: $out"
! grep -iE 'pdfium|qpdf|format error' <<<"$out" || fail "several files: a line names a library or a raw cause"

# 2. Save As for a document that has no file yet: files combined in the window make an
# untitled tab; Ctrl+Shift+S asks the file dialog (a stand-in program here, which
# prints the chosen name after a moment, as a person takes a while) and the window
# draws on until it answers; the name without an extension is saved with ".pdf".
mkdir -p "$T/run3"
cat > "$T/run3/dialog" <<DIALOG
#!/bin/sh
printf '%s\n' "\$@" > "$T/run3/dialog-args"
sleep 1
echo "$T/copies/combined"
DIALOG
chmod +x "$T/run3/dialog"
cat > "$T/run3/script.txt" <<SCRIPT
combine $T/a.pdf $T/a.pdf
print-state
key ctrl shift S
wait-state ^tab 0\* combined\.pdf .* dirty=false
print-state
quit
SCRIPT
out="$(NORVANE_FILE_DIALOG="$T/run3/dialog" run_automation "$T/run3/script.txt" "$T/run3")" || fail "exit status $? with output: $out"
expect "tab 0\\* Combined mode=View page=[0-9]+/6 .* dirty=true .*"
expect "tab 0\\* combined\\.pdf mode=View page=[0-9]+/6 .* dirty=false .*"
grep -qx -- "--save" "$T/run3/dialog-args" && grep -qx -- "--filename=Combined.pdf" "$T/run3/dialog-args" \
  || fail "the dialog was asked: $(cat "$T/run3/dialog-args")"
[ "$(pdfinfo "$T/copies/combined.pdf" | sed -n 's/^Pages: *//p')" = 6 ] || fail "combined.pdf: $(pdfinfo "$T/copies/combined.pdf" 2>&1)"
python3 - "$T/run3/data/settings.json" "$T/copies/combined.pdf" <<'PY' || fail "settings.json: $(cat "$T/run3/data/settings.json")"
import json, sys
assert json.load(open(sys.argv[1]))["recent"][0] == sys.argv[2]
PY

# 2b. A script's quit closes as the window closes: the reading spot it was left at and
# the settings it changed are written.
tiny_pdf "$T/five.pdf" 5
printf 'wait-rendered\nsidebar off\npage 4\nwait-rendered\nquit\n' > "$T/quit.txt"
out="$(run_automation "$T/quit.txt" "$T/quit" "$T/five.pdf")" || fail "quit: exit status $? with output: $out"
python3 - "$T/quit/data/settings.json" "$T/five.pdf" <<'PY' || fail "quit: settings.json: $(cat "$T/quit/data/settings.json")"
import json, sys
s = json.load(open(sys.argv[1]))
spot = next(r for r in s["reading"] if r["path"] == sys.argv[2])
# The spot is the top of the view: page 4's top, a page gap above it on small pages.
assert 2.9 <= spot["page"] + spot["within"] < 4, spot
assert s["sidebar_visible"] is False, s["sidebar_visible"]
PY

# 3. The command line's file, then the window's close request: the settings hold the
# file first in the recent list and its reading spot.
mkdir -p "$T/run2"
cat > "$T/run2/drive.sh" <<'DRIVE'
"$1" "$2" & pid=$!
for _ in $(seq 600); do [ -f "$3" ] && break; sleep 0.1; done
kill -TERM "$pid"
wait "$pid"
DRIVE
NORVANE_CACHE_DIR="$T/run2/cache" NORVANE_DATA_DIR="$T/run2/data" \
  in_display 1920x1080 bash "$T/run2/drive.sh" "$prog" "$T/a.pdf" \
  "$T/run2/data/settings.json" 2>"$T/run2/stderr" || fail "exit status $?: $(cat "$T/run2/stderr")"
python3 - "$T/run2/data/settings.json" "$T/a.pdf" <<'PY' || fail "settings.json: $(cat "$T/run2/data/settings.json")"
import json, sys
s = json.load(open(sys.argv[1]))
assert s["recent"][0] == sys.argv[2], s["recent"]
spot = s["reading"][0]
assert spot["path"] == sys.argv[2] and spot["page"] == 0 and 0 <= spot["within"] <= 1, spot
PY
echo ok
