#!/usr/bin/env bash
# The bars fit their window: at 640×420 (the smallest window), 800×600, 1280×800 and
# 1920×1080, in the light and the dark theme, with a document open in each mode, the top
# bar's items (Menu, Sidebar, the title, the mode switcher, the search field, Export) do
# not overlap and stay inside the window, and every tool tile of the mode's row, with its
# label and the selected tile's highlight, lies whole inside what it is drawn clipped to,
# as does a long name in each preview cell of the signature maker's Type tab. For each
# tool of Annotate and Edit, the tool's options lie whole inside the window and cover no
# tile; the signature maker's buttons (each kind) and Help's Done lie inside the window.
# At 640×420, in both themes, with real clicks and the pointer left where it clicked:
# every row of the zoom menu and of the Menu lies inside the window; after a click on a tool tile of
# Annotate and of Edit no tooltip covers the options row or a tile, nor does the next
# tile's when the pointer moves on to it; the home screen's controls, its name's line and
# its footer lie whole inside the window, none over another; with 3, 6 and 12 tabs open
# every tab shown, its close button and Open… lie whole inside the window, and Open…
# shows its hover text and runs the Open dialog when clicked.
# The program reports the boxes it drew ("print-layout").
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 400
export NORVANE_CACHE_DIR="$T/cache" NORVANE_DATA_DIR="$T/data"
# Each run sets the window's size and waits until the program says its window has it
# (`wait-shows window WxH`) before it measures anything: on a busy machine the window
# takes its new size when it does. sized OUT WxH: the run said so.
sized() {
  grep -qx "automation: wait-shows: window $2" "$1" || fail "$2: the window never had that size: $(cat "$1")"
}
"$prog" --make-sample "$T/report.pdf" >/dev/null || fail "--make-sample: exit $?"

# A typed signature's name longer than its preview cells.
long_name="Maya Nkechi Okafor-Whitfield of the Riverside Community Garden Trust"
for size in 640x420 800x600 1280x800 1920x1080; do
  {
    printf 'window-size %s %s\nwait-shows window %s\n' "${size%x*}" "${size#*x}" "$size"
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
  sized "$T/out-$size" "$size"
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

# The zoom menu and the tool tiles at the smallest size, clicked for real. The script
# waits for the driver (wait-file) between the steps, and for what a click opens or
# closes to be so (wait-popup): a click reaches the window after the driver's word; the
# driver reads where to click from the layout printed before.
need xdotool
{
  printf 'window-size 640 420\nwait-shows window 640x420\nwait-rendered\n'
  for theme in light dark; do
    printf 'appearance %s\nmode view\nwait-rendered\nprint-layout\nwait-file %s/zoom-%s\nwait-popup open\n' \
      "$theme" "$T" "$theme"
    printf 'wait-rendered\nprint-layout\nwait-file %s/closed-%s\nwait-popup closed\n' "$T" "$theme"
    printf 'wait-file %s/zoomed-%s\nwait-popup open\nwait-rendered\nprint-layout\n' "$T" "$theme"
    printf 'wait-file %s/menu-%s\nwait-popup closed\n' "$T" "$theme"
    # Each mode starts on its first tool; the click on its second tile has chosen that
    # tool (the click reaches the window after the driver's word) before the layout is
    # printed.
    for mode in annotate edit; do
      first="tool select" clicked=highlight
      [ "$mode" = edit ] && first="edit-tool text" clicked=Image
      printf 'mode %s\n%s\nwait-rendered\nprint-layout\nwait-file %s/click-%s-%s\nwait-shows tool %s\nwait-rendered\nprint-layout\n' \
        "$mode" "$first" "$T" "$mode" "$theme" "$clicked"
      printf 'wait-file %s/next-%s-%s\nwait-rendered\nprint-layout\nwait-file %s/left-%s-%s\n' \
        "$T" "$mode" "$theme" "$T" "$mode" "$theme"
    done
  done
  echo quit
} >"$T/clicks.txt"
cat > "$T/clicks.sh" <<'DRIVE'
dir="$1" prog="$2" out="$1/clicks.out"
. "$NORVANE_TEST_LIB/waiting.sh"
said() {
  for _ in $(seq 600); do
    grep -qF -- "$1" "$out" && return 0
    kill -0 "$pid" 2>/dev/null || { echo "the program ended before saying: $1"; return 1; }
    sleep 0.1
  done
  echo "the program did not say within a minute: $1"
  return 1
}
# centre NAME [N]: the centre "x y" of the box NAME in the last layout printed (of the
# N-th box whose name starts with NAME when N is given).
centre() {
  python3 - "$out" "$1" "${2:-}" <<'PY'
import re, sys
text = open(sys.argv[1]).read().split("automation: print-layout")[-1]
boxes = [(m.group(1), [float(v) for v in m.groups()[1:5]])
         for m in re.finditer(r'^layout "(.+)" x0=(\S+) y0=(\S+) x1=(\S+) y1=(\S+)', text, re.M)]
if sys.argv[3]:
    found = [b for name, b in boxes if name.startswith(sys.argv[2])][int(sys.argv[3])]
else:
    found = [b for name, b in boxes if name == sys.argv[2]][0]
print(int((found[0] + found[2]) / 2), int((found[1] + found[3]) / 2))
PY
}
NORVANE_AUTOMATION="$dir/clicks.txt" "$prog" "$dir/report.pdf" >"$out" 2>"$dir/clicks.err" & pid=$!
# The layout's points are the window's pixels; the window need not sit at the screen's corner.
win="$(norvane_window)"
at() { xdotool mousemove --window "$win" --sync "$1" "$2"; }
# Made at 1280×800 in the middle of the screen, it is shrunk in place: moved into the
# screen, so that all of it can be pointed at.
said "automation: wait-rendered" || exit 1
xdotool windowmove --sync "$win" 0 0
for theme in light dark; do
  said "automation: wait-file $dir/zoom-$theme" || exit 1
  read -r x y <<<"$(centre "view zoom")"
  at "$x" "$y"
  xdotool click 1
  touch "$dir/zoom-$theme"
  said "automation: wait-file $dir/closed-$theme" || exit 1
  at 320 200
  xdotool click 1
  touch "$dir/closed-$theme"
  said "automation: wait-file $dir/zoomed-$theme" || exit 1
  read -r x y <<<"$(centre "bar menu")"
  at "$x" "$y"
  xdotool click 1
  touch "$dir/zoomed-$theme"
  said "automation: wait-file $dir/menu-$theme" || exit 1
  at 620 200
  xdotool click 1
  touch "$dir/menu-$theme"
  for mode in annotate edit; do
    said "automation: wait-file $dir/click-$mode-$theme" || exit 1
    read -r x y <<<"$(centre "tile " 1)"
    read -r nx ny <<<"$(centre "tile " 2)"
    at "$x" "$y"
    xdotool click 1
    touch "$dir/click-$mode-$theme"
    said "automation: wait-file $dir/next-$mode-$theme" || exit 1
    at "$nx" "$ny"
    touch "$dir/next-$mode-$theme"
    said "automation: wait-file $dir/left-$mode-$theme" || exit 1
    at 320 300
    touch "$dir/left-$mode-$theme"
  done
done
for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid" || echo "exit status $?"
DRIVE
said="$(in_display 640x420 bash "$T/clicks.sh" "$T" "$prog")" || fail "clicks at 640x420: $said"
sized "$T/clicks.out" 640x420
[ -z "$said" ] || fail "clicks at 640x420: $said
$(cat "$T/clicks.out")"
python3 - "$T/clicks.out" <<'PY' || fail "clicks at 640x420: $(cat "$T/clicks.out")"
import re, sys
line = re.compile(r'^layout "(.+)" x0=(\S+) y0=(\S+) x1=(\S+) y1=(\S+) clip (\S+) (\S+) (\S+) (\S+)$')
layouts = []
for text in open(sys.argv[1]).read().split("automation: print-layout")[1:]:
    layouts.append([(m.group(1), [float(v) for v in m.groups()[1:]]) for m in map(line.match, text.splitlines()) if m])
assert len(layouts) == 2 * (3 + 2 * 3), f"{len(layouts)} layouts printed"
def inside(b):
    # inside the window and whole inside what it is drawn clipped to
    return (b[0] >= max(b[4], 0) - 0.5 and b[1] >= max(b[5], 0) - 0.5 and b[2] <= min(b[6], 640) + 0.5
            and b[3] <= min(b[7], 420) + 0.5)
def overlap(a, b):
    return min(a[2], b[2]) - max(a[0], b[0]) > 0.5 and min(a[3], b[3]) - max(a[1], b[1]) > 0.5
faults = []
for theme in range(2):
    base = theme * 9
    for step, menu, least in ((1, "zoom menu", 14), (2, "Menu", 12)):
        rows = [(n, b) for n, b in layouts[base + step] if n.startswith("menu-row ")]
        if len(rows) < least:
            faults.append(f"theme {theme}: the {menu} drew {len(rows)} rows")
        faults += [f"theme {theme}: {n} {b} leaves the window" for n, b in rows if not inside(b)]
    # Each mode: its tiles, after the click on a tile, the pointer on the next tile.
    for step in range(3, 9):
        boxes = layouts[base + step]
        tips = [b for n, b in boxes if n == "tooltip"]
        if step % 3 == 1 and tips:
            faults.append(f"theme {theme}, layout {base + step}: the clicked tile's tooltip came back: {tips}")
        for t in tips:
            for n, b in boxes:
                if (n == "options" or n.startswith("tile ") or n.startswith("option")) and overlap(t, b):
                    faults.append(f"theme {theme}, layout {base + step}: a tooltip {t} covers {n} {b}")
        if step % 3 == 2 and not tips:
            faults.append(f"theme {theme}, layout {base + step}: no tooltip on the next tile")
assert not faults, "\n".join(faults)
PY

# The tab strip at the smallest size with 3, 6 and 12 tabs, the last one active: every
# tab shown, its close button and Open… lie whole inside the window, none over another,
# the active tab among them; the pointer on Open… shows its hover text, and a real click
# on it runs the Open dialog (a stand-in that counts its runs and answers nothing).
for n in $(seq 12); do cp "$T/report.pdf" "$T/tab$n.pdf"; done
cat > "$T/dialog" <<DIALOG
#!/bin/sh
touch "$T/asked-\$(ls "$T" | grep -c '^asked-' | xargs expr 1 +)"
DIALOG
chmod +x "$T/dialog"
{
  printf 'window-size 640 420\nwait-shows window 640x420\nwait-rendered\n'
  for tabs in 3 6 12; do
    [ "$tabs" = 3 ] || printf 'open %s\n' $(seq -f "$T/tab%g.pdf" $((tabs / 2 + 1)) "$tabs")
    printf 'wait-rendered\nprint-layout\nwait-file %s/point-%s\nwait-rendered\nprint-layout\n' "$T" "$tabs"
    printf 'wait-file %s/asked-%s\n' "$T" "$(( tabs == 3 ? 1 : tabs == 6 ? 2 : 3 ))"
  done
  echo quit
} >"$T/tabs.txt"
cat > "$T/tabs.sh" <<'DRIVE'
dir="$1" prog="$2" out="$1/tabs.out"
. "$NORVANE_TEST_LIB/waiting.sh"
said() {
  for _ in $(seq 600); do
    [ "$(grep -cF -- "$1" "$out")" -ge "$2" ] && return 0
    kill -0 "$pid" 2>/dev/null || { echo "the program ended before saying: $1"; return 1; }
    sleep 0.1
  done
  echo "the program did not say within a minute: $1"
  return 1
}
NORVANE_AUTOMATION="$dir/tabs.txt" NORVANE_FILE_DIALOG="$dir/dialog" "$prog" "$dir"/tab[123].pdf \
  >"$out" 2>"$dir/tabs.err" & pid=$!
win="$(norvane_window)"
said "automation: wait-rendered" 1 || exit 1
xdotool windowmove --sync "$win" 0 0
k=0
for tabs in 3 6 12; do
  k=$((k + 1))
  said "automation: wait-file $dir/point-$tabs" 1 || exit 1
  read -r x y <<<"$(python3 - "$out" <<'PY'
import re, sys
text = open(sys.argv[1]).read().split("automation: print-layout")[-1]
b = [float(v) for v in re.search(r'^layout "tab open" x0=(\S+) y0=(\S+) x1=(\S+) y1=(\S+)', text, re.M).groups()]
print(int((b[0] + b[2]) / 2), int((b[1] + b[3]) / 2))
PY
)"
  xdotool mousemove --window "$win" --sync "$x" "$y"
  touch "$dir/point-$tabs"
  said "automation: print-layout" $((2 * k)) || exit 1
  xdotool click 1
done
for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid" || echo "exit status $?"
DRIVE
said="$(in_display 640x420 bash "$T/tabs.sh" "$T" "$prog")" || fail "tabs at 640x420: $said"
sized "$T/tabs.out" 640x420
[ -z "$said" ] || fail "tabs at 640x420: $said
$(cat "$T/tabs.out" "$T/tabs.err")"
python3 - "$T/tabs.out" <<'PY' || fail "tabs at 640x420: $(cat "$T/tabs.out")"
import re, sys
line = re.compile(r'^layout "(.+)" x0=(\S+) y0=(\S+) x1=(\S+) y1=(\S+) clip (\S+) (\S+) (\S+) (\S+)$')
layouts = []
for text in open(sys.argv[1]).read().split("automation: print-layout")[1:]:
    layouts.append([(m.group(1), [float(v) for v in m.groups()[1:]]) for m in map(line.match, text.splitlines()) if m])
assert len(layouts) == 6, f"{len(layouts)} layouts printed"
def inside(b):
    return (b[0] >= max(b[4], 0) - 0.5 and b[1] >= max(b[5], 0) - 0.5 and b[2] <= min(b[6], 640) + 0.5
            and b[3] <= min(b[7], 420) + 0.5)
def overlap(a, b):
    return min(a[2], b[2]) - max(a[0], b[0]) > 0.5 and min(a[3], b[3]) - max(a[1], b[1]) > 0.5
faults = []
for n, tabs in enumerate((3, 3, 6, 6, 12, 12)):
    boxes = dict(layouts[n])
    shown = [int(name.split()[1]) for name in boxes if name.startswith("tab ") and name != "tab open"]
    if "tab open" not in boxes or tabs - 1 not in shown or len(shown) < min(tabs, 5):
        faults.append(f"layout {n}: {tabs} tabs, the strip drew {sorted(boxes)}")
        continue
    strip = [boxes["tab open"]] + [boxes[f"tab {i}"] for i in shown]
    faults += [f"layout {n}: {name} {b[:4]} is not whole in the window"
               for name, b in boxes.items() if name.startswith("tab") and not inside(b)]
    faults += [f"layout {n}: {a[:4]} overlaps {b[:4]}" for i, a in enumerate(strip) for b in strip[i + 1:] if overlap(a, b)]
    for i in shown:
        t, x = boxes[f"tab {i}"], boxes[f"tab-close {i}"]
        if x[0] < t[0] or x[2] > t[2]:
            faults.append(f"layout {n}: the close button {x[:4]} of tab {i} leaves it {t[:4]}")
    if n % 2 == 1 and "hover-text Open… (Ctrl+O)" not in boxes:
        faults.append(f"layout {n}: {tabs} tabs, no hover text on Open…")
assert not faults, "\n".join(faults)
PY

# The home screen at the smallest size, in both themes.
printf 'window-size 640 420\nwait-shows window 640x420\nappearance light\nprint-layout\nappearance dark\nprint-layout\nquit\n' \
  >"$T/home.txt"
NORVANE_AUTOMATION="$T/home.txt" in_display 640x420 "$prog" >"$T/home.out" 2>"$T/home.err" ||
  fail "home: the program did not end cleanly: $(cat "$T/home.out" "$T/home.err")"
sized "$T/home.out" 640x420
python3 - "$T/home.out" <<'PY' || fail "home at 640x420: $(cat "$T/home.out")"
import re, sys
line = re.compile(r'^layout "(.+)" x0=(\S+) y0=(\S+) x1=(\S+) y1=(\S+) clip (\S+) (\S+) (\S+) (\S+)$')
layouts = []
for text in open(sys.argv[1]).read().split("automation: print-layout")[1:]:
    layouts.append([(m.group(1), [float(v) for v in m.groups()[1:]]) for m in map(line.match, text.splitlines()) if m])
assert len(layouts) == 2, f"{len(layouts)} layouts printed"
faults = []
for n, boxes in enumerate(layouts):
    home = [(name, b) for name, b in boxes if name.startswith("home ")]
    names = {name for name, _ in home}
    want = {"home Open…", "home Combine Files…", "home Images to PDF…", "home line", "home footer"}
    if not want <= names:
        faults.append(f"layout {n}: the home screen drew {sorted(names)}")
    for i, (a, ab) in enumerate(home):
        x0, y0, x1, y1, cx0, cy0, cx1, cy1 = ab
        if x0 < max(cx0, 0) - 0.5 or y0 < max(cy0, 0) - 0.5 or x1 > min(cx1, 640) + 0.5 or y1 > min(cy1, 420) + 0.5:
            faults.append(f"layout {n}: {a} {ab[:4]} is cut off by {ab[4:]}")
        for b, bb in home[i + 1:]:
            if min(ab[2], bb[2]) - max(ab[0], bb[0]) > 0.5 and min(ab[3], bb[3]) - max(ab[1], bb[1]) > 0.5:
                faults.append(f"layout {n}: {a} {ab[:4]} overlaps {b} {bb[:4]}")
assert not faults, "\n".join(faults)
PY
echo ok
