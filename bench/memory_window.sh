#!/usr/bin/env bash
# Peak memory of the whole program, driven through automation under Xvfb, each against
# its peer on the same file in the same run:
#  - the home screen alone;
#  - going through 100, 1,000 and 10,000 pages of the chapters sample one page after the
#    other, each drawn before the next, against `mutool draw` of the same pages
#    (target: the 10,000 pages under 1.5x the 100 pages);
#  - measuring the three Compress presets and saving one on an image-heavy file of some
#    90 MB, against Ghostscript's pdfwrite /ebook (target: under the home screen's peak +
#    2x the file), beside the same file only opened and drawn, so that what compressing
#    itself adds shows apart from what opening the file costs.
# The compress target counts the program's own size as the home screen's peak measured
# in the same run: a fixed 100 MB, as it once was, is less than the window holds before
# any file is opened under Xvfb (about 165 MB, some 70 MB of it the software GL driver's
# LLVM and swrast that Xvfb has the program load), so it measured the start-up, not the
# compress.
# Usage: bench/memory_window.sh BUILD_DIR [LARGEST_PAGE_COUNT]
set -euo pipefail
build="${1:?usage: memory_window.sh BUILD_DIR [LARGEST_PAGE_COUNT]}"
largest="${2:-10000}"
prog="$build/norvane"
[ -x "$prog" ] || { echo "build norvane first" >&2; exit 1; }
. "$(dirname "$0")/lib/xvfb.sh"

mb() { echo $(( $(cat "$1") / 1024 )); }
# peak KB of the program running the automation script on the given files
peak() {
  local script="$1"; shift
  rm -rf "$T/data"
  NORVANE_AUTOMATION="$script" timeout 3600 /usr/bin/time -f '%M' -o "$T/peak" "$prog" "$@" >"$T/out" 2>&1 || true
  mb "$T/peak"
}

printf 'wait 2\nquit\n' >"$T/home.txt"
home=$(peak "$T/home.txt")
echo "home screen alone: peak $home MB"

declare -A through
for n in 100 1000 "$largest"; do
  "$prog" --make-sample "$T/p$n.pdf" "$n" >/dev/null
  { echo "wait-rendered"; for p in $(seq "$n"); do echo "page $p"; done; echo "quit"; } >"$T/pages.txt"
  through[$n]=$(peak "$T/pages.txt" "$T/p$n.pdf")
  grep -q "automation: page $n\$" "$T/out" || echo "  ($n pages: the script did not reach the last page)" >&2
  if command -v mutool >/dev/null; then
    /usr/bin/time -f '%M' -o "$T/mutool" mutool draw -q -r 96 -o /dev/null "$T/p$n.pdf" "1-$n" >/dev/null 2>&1 || true
    peer="mutool draw $(mb "$T/mutool") MB"
  else
    peer="mutool not installed"
  fi
  printf '%6s pages gone through one by one: peak norvane %s MB, %s\n' "$n" "${through[$n]}" "$peer"
done
awk -v a="${through[$largest]}" -v b="${through[100]}" -v n="$largest" \
  'BEGIN {printf "  %s pages against 100: %.2fx (target under 1.5x)\n", n, a / b}'

# An image-heavy file: 40 pages of half-noisy 1400 x 1050 pictures, Flate-compressed, which
# the presets turn into JPEG at a lower resolution.
python3 - "$T/photos.pdf" <<'PY'
import os, sys, zlib
pages, w, h = 40, 1400, 1050
half = w * 3 // 2
smooth = bytes((x * 255 // half) for x in range(w * 3 - half))
objs = ["<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % (3 + 3 * i) for i in range(pages)), pages)]
streams = {}
for i in range(pages):
    page, content, image = 3 + 3 * i, 4 + 3 * i, 5 + 3 * i
    objs.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 459] /Resources << /XObject << /Im %d 0 R >> >> /Contents %d 0 R >>" % (image, content))
    objs.append(None); streams[content] = (b"", b"q 612 0 0 459 0 0 cm /Im Do Q")
    # Left half noise (as a photo's grain, which Flate can't shrink), right half smooth.
    rows = b"".join(os.urandom(half) + smooth for _ in range(h))
    objs.append(None)
    streams[image] = (b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode" % (w, h), zlib.compress(rows, 1))
out, offsets = bytearray(b"%PDF-1.7\n"), []
for n, body in enumerate(objs, 1):
    offsets.append(len(out))
    if body is None:
        extra, data = streams[n]
        out += b"%d 0 obj\n<< %s /Length %d >>\nstream\n" % (n, extra, len(data)) + data + b"\nendstream\nendobj\n"
    else:
        out += b"%d 0 obj\n%s\nendobj\n" % (n, body.encode())
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY
size=$(( $(stat -c %s "$T/photos.pdf") / 1024 / 1024 ))
printf 'wait-rendered\nquit\n' >"$T/opened.txt"
opened=$(peak "$T/opened.txt" "$T/photos.pdf")
printf 'wait-rendered\ncompress-save 1 %s/compressed.pdf\nquit\n' "$T" >"$T/compress.txt"
app=$(peak "$T/compress.txt" "$T/photos.pdf")
grep -q "automation: Saved" "$T/out" || echo "  (the compressed copy was not saved: $(grep -m1 'compress-save' "$T/out"))" >&2
if command -v gs >/dev/null; then
  /usr/bin/time -f '%M' -o "$T/gs" gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook \
    -sOutputFile="$T/gs.pdf" "$T/photos.pdf" >/dev/null 2>&1 || true
  peer="Ghostscript /ebook $(mb "$T/gs") MB"
else
  peer="gs not installed"
fi
printf 'compress of a %s MB file (three presets measured, one saved): peak norvane %s MB (target under %s MB: the home screen %s MB + 2x the file), %s\n' \
  "$size" "$app" $(( home + 2 * size )) "$home" "$peer"
printf '  the same file only opened and drawn: peak %s MB (the compress adds %s MB)\n' "$opened" $(( app - opened ))
