#!/usr/bin/env bash
# The window around the documents under a virtual display: the home screen with its
# recent files (missing ones hidden, not removed); SIGTERM ends the program as closing
# the window does, without the save-changes prompt, even with a modified document;
# Ctrl+Shift+D and Ctrl+Alt+S toggle Dark Pages and the sidebar.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 110
need xdotool
need qpdf

# Twenty recent files, the first three of them missing.
mkdir -p "$T/run1/data" "$T/files"
python3 - "$T" <<'PY'
import json, sys, os
t = sys.argv[1]
recent = []
for i in range(20):
    p = f"{t}/files/report-{i + 1:02d}.pdf"
    if i >= 3:
        open(p, "wb").write(b"%PDF-1.4\n")
    recent.append(p)
json.dump({"recent": recent}, open(f"{t}/run1/data/settings.json", "w"))
PY
cat > "$T/script.txt" <<SCRIPT
wait 0
snapshot $T/home.png
quit
SCRIPT
out="$(run_automation "$T/script.txt" "$T/run1")" || fail "exit status $? with output: $out"
grep -q "automation: saved $T/home.png" <<<"$out" || fail "no snapshot: $out"
[ "$(head -c 4 "$T/home.png" | tail -c 3)" = "PNG" ] || fail "the snapshot is not a PNG"
python3 - "$T/run1/data/settings.json" "$T/files/report-01.pdf" <<'PY' || fail "recent list changed"
import json, sys
assert json.load(open(sys.argv[1]))["recent"][0] == sys.argv[2]
PY

# A document made of an image is new and modified: SIGTERM ends the program all the same.
python3 - "$T/pic.png" <<'PY'
import struct, sys, zlib
w, h = 60, 40
raw = b"".join(b"\x00" + bytes([240, 140, 40]) * w for _ in range(h))
chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
PY
cat > "$T/drive.sh" <<'DRIVE'
# drive.sh PROG FILE [KEYS...]: starts the window, sends the keys, asks it to close.
prog="$1" file="$2"; shift 2
"$prog" "$file" & pid=$!
win=""
for _ in $(seq 300); do win="$(xdotool search --onlyvisible --name Norvane 2>/dev/null | head -n 1)"; [ -n "$win" ] && break; sleep 0.1; done
[ -n "$win" ] || { echo "no window"; kill -KILL "$pid"; exit 1; }
sleep 3  # the first frames draw (longer on a busy machine)
xdotool windowfocus --sync "$win" 2>/dev/null || true
for k in "$@"; do xdotool key --window "$win" "$k"; done
sleep 1
kill -TERM "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "still open"; kill -KILL "$pid"; else echo "closed"; fi
wait "$pid" 2>/dev/null || true
DRIVE
state="$(NORVANE_CACHE_DIR="$T/run2/cache" NORVANE_DATA_DIR="$T/run2/data" \
  in_display 1280x800 bash "$T/drive.sh" "$prog" "$T/pic.png")"
[ "$state" = "closed" ] || fail "SIGTERM with a modified document: $state"
[ -z "$(ls -A "$T" | grep -F .saving)" ] || fail "a temporary file is left: $(ls -A "$T")"

# Keys on an unmodified document, then the close request writes the settings.
tiny_pdf "$T/a.pdf" 1
mkdir -p "$T/run3/data"
echo '{"dark_pages": false, "sidebar_visible": true}' > "$T/run3/data/settings.json"
state="$(NORVANE_CACHE_DIR="$T/run3/cache" NORVANE_DATA_DIR="$T/run3/data" \
  in_display 1280x800 bash "$T/drive.sh" "$prog" "$T/a.pdf" ctrl+shift+d ctrl+alt+s)"
[ "$state" = "closed" ] || fail "SIGTERM with an unmodified document: $state"
python3 - "$T/run3/data/settings.json" <<'PY' || fail "settings after the keys: $(cat "$T/run3/data/settings.json")"
import json, sys
s = json.load(open(sys.argv[1]))
assert s["dark_pages"] is True and s["sidebar_visible"] is False, s
PY
# SIGTERM while a long job holds the PDF thread (printing 2000 pages to a file): the
# program ends without waiting for the job, and the half-printed file is gone. A fast
# machine may finish the print before the signal comes: then the file is whole.
"$prog" --make-sample "$T/long.pdf" 2000 >/dev/null || fail "--make-sample: exit $?"
mkdir -p "$T/prints"
cat > "$T/print.txt" <<SCRIPT
open $T/long.pdf
wait-rendered
print-to $T/prints/out.pdf
quit
SCRIPT
run_automation "$T/print.txt" "$T/run4" > "$T/run4.out" &
runner=$!
# The temporary file's name carries the printing program's process id, read from the
# same listing that shows it: the print may end (out.pdf whole) right after any listing.
pid=""
for _ in $(seq 1200); do
  listing="$(ls -A "$T/prints")"
  pid="$(sed -n 's/^\.out\.pdf\.\([0-9]*\)\.printing$/\1/p' <<<"$listing")"
  { [ -n "$pid" ] || [ "$listing" = out.pdf ]; } && break
  sleep 0.1
done
[ -n "$pid" ] || [ "$(ls -A "$T/prints")" = out.pdf ] || fail "the print never started: $(cat "$T/run4.out")"
if [ -n "$pid" ]; then
  kill -TERM "$pid" 2>/dev/null || true  # gone already when the print has just ended
  # Far less than the print would take; generous for a loaded machine.
  timeout 20 sh -c 'while kill -0 "$0" 2>/dev/null; do sleep 0.1; done' "$pid" || fail "still running after SIGTERM"
fi
wait "$runner" || true
left="$(ls -A "$T/prints")"
if [ "$left" = out.pdf ]; then
  [ "$(qpdf --show-npages "$T/prints/out.pdf" 2>/dev/null)" = 2000 ] ||
    fail "the print left out.pdf unfinished: $(qpdf --check "$T/prints/out.pdf" 2>&1 | tail -n 3)"
else
  [ -z "$left" ] || fail "left by the print: $left"
fi
echo ok
