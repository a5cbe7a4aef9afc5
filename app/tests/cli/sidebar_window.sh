#!/usr/bin/env bash
# The sidebar on the sample report: thumbnails with the current page framed in the
# accent colour, the outline with its current entry, and a setting back to thumbnails.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 140
need convert imagemagick

cat > "$T/script.txt" <<SCRIPT
open-sample
sidebar on
sidebar-tab pages
wait-rendered
snapshot $T/thumbs.png
sidebar-tab outline
snapshot $T/outline.png
page 3
wait-rendered
snapshot $T/outline12.png
print-state
sidebar off
snapshot $T/none.png
quit
SCRIPT

run_automation "$T/script.txt" "$T/run" >"$T/out" ||
  { cat "$T/out" "$T/run/stderr" >&2; fail "the program did not end cleanly"; }
if [ -n "${NORVANE_KEEP_SNAPSHOTS:-}" ]; then cp "$T"/*.png "$NORVANE_KEEP_SNAPSHOTS"/; fi
grep -q '^tab 0\* .* page=3/' "$T/out" || fail "state: $(grep '^tab' "$T/out")"

# How many pixels of one colour lie in the sidebar's strip (the left 150 pixels, below the top bar).
count() {
  convert "$1" ppm:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
fields, i = [], 0
while len(fields) < 4:
    while data[i:i+1].isspace(): i += 1
    if data[i:i+1] == b"#":
        while data[i:i+1] != b"\n": i += 1
        continue
    j = i
    while not data[j:j+1].isspace(): j += 1
    fields.append(data[i:j]); i = j
w, h = int(fields[1]), int(fields[2])
pixels = data[i + 1:]
want = bytes(int(v) for v in sys.argv[1].split(","))
n = 0
for y in range(min(h, 60), h):
    row = pixels[y * w * 3:(y * w + min(w, 150)) * 3]
    n += sum(1 for x in range(0, len(row), 3) if row[x:x + 3] == want)
print(n)' "$2"
}
accent="31,138,122"
current_entry="217,238,234"
[ "$(count "$T/thumbs.png" "$accent")" -gt 200 ] || fail "no framed current thumbnail"
[ "$(count "$T/thumbs.png" "$current_entry")" -lt 50 ] || fail "an outline entry among the thumbnails"
[ "$(count "$T/outline.png" "$current_entry")" -gt 2000 ] || fail "no current outline entry"
[ "$(count "$T/outline.png" "$accent")" -lt 150 ] || fail "a framed thumbnail in the outline"
[ "$(count "$T/outline12.png" "$current_entry")" -gt 2000 ] || fail "no current outline entry at page 3"
cmp -s "$T/outline.png" "$T/outline12.png" && fail "the outline did not follow page 3"
[ "$(count "$T/none.png" "$accent")" -lt 150 ] || fail "thumbnails with the sidebar off"
echo ok
