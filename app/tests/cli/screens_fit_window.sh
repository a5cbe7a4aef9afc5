#!/usr/bin/env bash
# The bars fit their window: at 640×420 (the smallest window), 800×600, 1280×800 and
# 1920×1080, in the light and the dark theme, with a document open in each mode, the top
# bar's items (Menu, Sidebar, the title, the mode switcher, the search field, Export) do
# not overlap and stay inside the window, and every tool tile of the mode's row, with its
# label and the selected tile's highlight, lies whole inside what it is drawn clipped to,
# as does a long name in each preview cell of the signature maker's Type tab. For each
# tool of Annotate and Edit, the tool's options lie whole inside the window and cover no
# tile; the signature maker's buttons (each kind) and Help's Done lie inside the window.
# The program reports the boxes it drew ("print-layout").
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 400
export NORVANE_CACHE_DIR="$T/cache" NORVANE_DATA_DIR="$T/data"
"$prog" --make-sample "$T/report.pdf" >/dev/null || fail "--make-sample: exit $?"

# A typed signature's name longer than its preview cells.
long_name="Maya Nkechi Okafor-Whitfield of the Riverside Community Garden Trust"
for size in 640x420 800x600 1280x800 1920x1080; do
  {
    echo "window-size ${size%x*} ${size#*x}"
    echo wait-rendered
    for theme in light dark; do
      echo "appearance $theme"
      for mode in view annotate fill edit pages; do
        printf 'mode %s\nwait-rendered\nprint-layout\n' "$mode"
        [ "$mode" = fill ] && printf 'tool sign\nwait-rendered\nprint-layout\nsign-popover new\nsign-name %s\nsign-tab type\nwait-rendered\nprint-layout\nsign-tab draw\nwait-rendered\nprint-layout\nsign-tab image\nwait-rendered\nprint-layout\nsign-popover close\ntool fill\n' "$long_name"
        [ "$mode" = annotate ] && for t in highlight pen shape text; do printf 'tool %s\nwait-rendered\nprint-layout\n' "$t"; done
        [ "$mode" = edit ] && for t in text image redact; do printf 'edit-tool %s\nwait-rendered\nprint-layout\n' "$t"; done
      done
      printf 'help\nwait-rendered\nprint-layout\nclose-dialogs\n'
    done
    echo quit
  } >"$T/script-$size.txt"
  NORVANE_AUTOMATION="$T/script-$size.txt" in_display "$size" "$prog" "$T/report.pdf" >"$T/out-$size" 2>"$T/err-$size" ||
    fail "$size: the program did not end cleanly: $(cat "$T/out-$size" "$T/err-$size")"
  python3 - "$T/out-$size" "$size" <<'PY' || fail "$size: $(cat "$T/out-$size")"
import re, sys
width, height = (int(v) for v in sys.argv[2].split("x"))
line = re.compile(r'^layout "(.+)" x0=(\S+) y0=(\S+) x1=(\S+) y1=(\S+) clip (\S+) (\S+) (\S+) (\S+)$')
# The layouts one after the other: each print-layout's lines, between its command lines.
layouts, current = [], None
for text in open(sys.argv[1]).read().splitlines():
    if text == "automation: print-layout":
        current = []
        layouts.append(current)
    elif (m := line.match(text)) and current is not None:
        current.append((m.group(1), [float(v) for v in m.groups()[1:]]))
assert len(layouts) == 2 * 17, f"{len(layouts)} layouts printed"
faults = []
for n, boxes in enumerate(layouts):
    bar = [(name, b) for name, b in boxes if name.startswith("bar ")]
    names = {name for name, _ in bar}
    if not {"bar menu", "bar sidebar", "bar modes", "bar search", "bar export"} <= names:
        faults.append(f"layout {n}: the top bar drew {sorted(names)}")
    for i, (a, ab) in enumerate(bar):
        if ab[0] < -0.5 or ab[2] > width + 0.5:
            faults.append(f"layout {n}: {a} leaves the window: {ab[:4]}")
        for b, bb in bar[i + 1:]:
            if min(ab[2], bb[2]) - max(ab[0], bb[0]) > 0.5 and min(ab[3], bb[3]) - max(ab[1], bb[1]) > 0.5:
                faults.append(f"layout {n}: {a} {ab[:4]} overlaps {b} {bb[:4]}")
    for name, b in boxes:
        if name.startswith("tile"):
            x0, y0, x1, y1, cx0, cy0, cx1, cy1 = b
            if x0 < cx0 - 0.5 or y0 < cy0 - 0.5 or x1 > cx1 + 0.5 or y1 > cy1 + 0.5:
                faults.append(f"layout {n}: {name} {b[:4]} is cut off by {b[4:]}")
    # The options of the tool row: inside the window, clear of every tile.
    tiles_drawn = [(name, b) for name, b in boxes if name.startswith("tile ")]
    for name, b in boxes:
        if name == "options" or name.startswith("option"):
            if b[0] < -0.5 or b[1] < -0.5 or b[2] > width + 0.5 or b[3] > height + 0.5:
                faults.append(f"layout {n}: {name} {b[:4]} leaves the window")
            for t, tb in tiles_drawn:
                if min(b[2], tb[2]) - max(b[0], tb[0]) > 0.5 and min(b[3], tb[3]) - max(b[1], tb[1]) > 0.5:
                    faults.append(f"layout {n}: {name} {b[:4]} covers {t} {tb[:4]}")
        if name.startswith("button "):
            if b[0] < -0.5 or b[1] < -0.5 or b[2] > width + 0.5 or b[3] > height + 0.5:
                faults.append(f"layout {n}: {name} {b[:4]} leaves the window")
options = sum(1 for boxes in layouts if any(name == "options" for name, _ in boxes))
if options < 2 * 7:
    faults.append(f"only {options} layouts drew tool options")
buttons = {name for boxes in layouts for name, _ in boxes if name.startswith("button ")}
for b in ("button Done", "button Use Signature", "button Cancel"):
    if b not in buttons:
        faults.append(f"no {b} drawn")
tiles = {name for boxes in layouts for name, _ in boxes if name.startswith("tile-label ")}
for label in ("Fill", "Text", "Check", "Date", "Sign", "Highlight", "Whiteout", "signature 0"):
    if f"tile-label {label}" not in tiles:
        faults.append(f"no tile labelled {label}")
assert not faults, "\n".join(faults)
PY
done
echo ok
