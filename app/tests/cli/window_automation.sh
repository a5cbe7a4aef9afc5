#!/usr/bin/env bash
# The window under a virtual display, driven by an automation script: the echo and
# reply lines, snapshots of the light and the dark theme, and a window that can't open.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 170

# The size of a PNG and the colours of two of its pixels: "w h r g b a r g b a".
pixels() {
  python3 - "$@" <<'PY'
import struct, sys, zlib
path, x, y, x2, y2 = sys.argv[1], *map(int, sys.argv[2:6])
data = open(path, 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, w, h = 8, b'', 0, 0
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b'IHDR':
        w, h, depth, ctype = struct.unpack('>IIBB', body[:10])
        assert depth == 8 and ctype == 6, (depth, ctype)
    elif kind == b'IDAT':
        idat += body
    pos += 12 + n
raw, stride, prev, rows = zlib.decompress(idat), w * 4, bytearray(w * 4), []
for r in range(h):
    f, line = raw[r * (stride + 1)], bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - 4] if i >= 4 else 0
        b = prev[i]
        c = prev[i - 4] if i >= 4 else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line); prev = line
    if r >= max(y, y2): break
print(w, h, *rows[y][x * 4:x * 4 + 4], *rows[y2][x2 * 4:x2 * 4 + 4])
PY
}

# Echo lines, the snapshot reply, an unknown word, both themes, quit.
cat > "$T/script.txt" <<SCRIPT
# a comment line

wait 0
snapshot $T/s.png
 frobnicate  a b 
appearance dark
snapshot $T/d.png
quit
SCRIPT
out="$(run_automation "$T/script.txt" "$T/run1")" || fail "exit status $? with output: $out"
want="automation: wait 0
automation: snapshot $T/s.png
automation: saved $T/s.png (1280x800)
automation: frobnicate  a b
automation: frobnicate: no document open
automation: appearance dark
automation: snapshot $T/d.png
automation: saved $T/d.png (1280x800)
automation: quit"
[ "$out" = "$want" ] || fail "output was:
$out"
# The home screen's background above its card: 255 in the light theme, 39 in the dark
# one; the toolbar above it: 249 and 32.
got="$(pixels "$T/s.png" 640 10 640 120)"
[ "$got" = "1280 800 249 249 249 255 255 255 255 255" ] || fail "light theme: $got"
got="$(pixels "$T/d.png" 640 10 640 120)"
[ "$got" = "1280 800 32 32 32 255 39 39 39 255" ] || fail "dark theme: $got"

# Commands that need what is not there yet say so; the window size follows "window-size"
# within the window's minimum and the screen, and sizes beyond them are refused (the
# size stays, and the lines after run on); a line that is not UTF-8 text is reported by
# its number and the script goes on; a word that nothing takes, or a tool the mode
# doesn't have, is an unknown command in every mode.
{
  cat <<SCRIPT
wait 0
print-state
zoom 150
window-size 900 600
snapshot $T/sub/small.png
snapshot $T/bad.xyz
update-bogus
SCRIPT
  printf 'open %s/caf\xe9.pdf\n' "$T"
  cat <<SCRIPT
window-size 100000 100000
window-size 639 600
window-size 900 419
snapshot $T/same.png
open-sample
mode view
frobnicate
mode annotate
frobnicate 1 2
mode fill
tool pen
mode edit
frobnicate
mode pages
frobnicate
quit
SCRIPT
} >"$T/script2.txt"
out="$(run_automation "$T/script2.txt" "$T/run2")" ||
  fail "second script: exit status $?; its output: $out; its last errors: $(tail -n 20 "$T/run2/stderr" 2>/dev/null)"
sizes="automation: window-size failed: usage: window-size <width 640 to 1920> <height 420 to 1080>"
want="automation: wait 0
automation: print-state
automation: zoom 150
automation: zoom: no document open
automation: window-size 900 600
automation: snapshot $T/sub/small.png
automation: saved $T/sub/small.png (900x600)
automation: snapshot $T/bad.xyz
automation: couldn't save $T/bad.xyz
automation: update-bogus
automation: unknown command update-bogus
automation: line 8 can't be read: it isn't UTF-8 text; going on
automation: window-size 100000 100000
$sizes
automation: window-size 639 600
$sizes
automation: window-size 900 419
$sizes
automation: snapshot $T/same.png
automation: saved $T/same.png (900x600)
automation: open-sample
automation: mode view
automation: frobnicate
automation: unknown command frobnicate
automation: mode annotate
automation: frobnicate 1 2
automation: unknown command frobnicate
automation: mode fill
automation: tool pen
automation: mode edit
automation: frobnicate
automation: unknown command frobnicate
automation: mode pages
automation: frobnicate
automation: unknown command frobnicate
automation: quit"
[ "$out" = "$want" ] || fail "second script output was:
$out"

# Without a display the window cannot open: exit 1 and the reason on standard error.
set +e
msg="$(NORVANE_CACHE_DIR="$T/c3" NORVANE_DATA_DIR="$T/d3" DISPLAY= WAYLAND_DISPLAY= timeout 60 "$prog" 2>&1 >/dev/null)"
rc=$?
set -e
[ $rc -eq 1 ] || fail "no display: exit $rc"
# (SDL itself may warn first, about the Wayland runtime folder.)
case "$(printf '%s\n' "$msg" | tail -n 1)" in "Norvane couldn’t start: "?*) ;; *) fail "no display said: $msg" ;; esac
echo ok
