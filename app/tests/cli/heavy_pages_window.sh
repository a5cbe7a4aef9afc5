#!/usr/bin/env bash
# Heavy pages of the kind every reader draws in seconds (a map of 340,000 strokes, a
# sheet of 21,000 hatched fills, 21,000 fills under one soft mask, 21,000 symbols drawn
# as transparency groups, a Type 3 font with one detailed glyph among a thousand plain
# ones: each past what a stricter measure refused) are drawn in the window, not shown as
# a stand-in: each page on screen matches PDFium alone drawing the same file.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 870
kinds="map hatch masked groups type3"
{
  for kind in $kinds; do
    PYTHONPATH="$(dirname "$0")/lib" python3 "$(dirname "$0")/lib/heavy_pdf.py" "$kind" "$T/$kind.pdf"
    # Each wait ends as soon as the page on screen is drawn, or after 10 s: twenty of
    # them leave a busy machine its time.
    echo "open $T/$kind.pdf"; echo "zoom 100%"; for _ in $(seq 20); do echo wait-rendered; done; echo print-state
    echo "snapshot $T/$kind.bmp"; echo close
  done
  echo quit
} >"$T/heavy.txt"
display_limit=600 run_automation "$T/heavy.txt" "$T/run" >"$T/heavy.out" ||
  { cat "$T/heavy.out" "$T/run/stderr" >&2; fail "the program did not end cleanly on the heavy pages"; }
out="$(cat "$T/heavy.out")"
! grep -q '^automation: wait-.* failed' <<<"$out" || { echo "$out" >&2; fail "a wait failed"; }
for kind in $kinds; do
  grep -q "^tab 0\* $kind.pdf mode=View page=1/1 " <<<"$out" || { echo "$out" >&2; fail "$kind: no state line"; }
  [ -s "$T/$kind.bmp" ] || fail "$kind: no snapshot"
done

# The page on screen against PDFium alone (the library the program set up in its cache
# folder) drawing the page at the same scale, compared in blocks of 8 × 8 pixels, so that
# the scaling of the view's picture does not count. A stand-in (a white page with a line
# of text) has no red square and differs from every one of these pages.
lib="$(ls "$T"/run/cache/libpdfium-*.so | head -1)"
[ -n "$lib" ] || fail "no PDFium library in the cache folder"
python3 - "$lib" "$T" $kinds <<'PY'
import ctypes, os, struct, sys

lib_path, folder, kinds = sys.argv[1], sys.argv[2], sys.argv[3:]
pdfium = ctypes.CDLL(lib_path, mode=os.RTLD_NOW | getattr(os, "RTLD_DEEPBIND", 0))
pdfium.FPDF_LoadDocument.restype = ctypes.c_void_p
pdfium.FPDF_LoadDocument.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
pdfium.FPDF_LoadPage.restype = ctypes.c_void_p
pdfium.FPDF_LoadPage.argtypes = [ctypes.c_void_p, ctypes.c_int]
pdfium.FPDFBitmap_Create.restype = ctypes.c_void_p
pdfium.FPDFBitmap_Create.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int]
pdfium.FPDFBitmap_FillRect.argtypes = [ctypes.c_void_p] + [ctypes.c_int] * 4 + [ctypes.c_ulong]
pdfium.FPDF_RenderPageBitmap.argtypes = [ctypes.c_void_p, ctypes.c_void_p] + [ctypes.c_int] * 6
pdfium.FPDFBitmap_GetBuffer.restype = ctypes.c_void_p
pdfium.FPDFBitmap_GetBuffer.argtypes = [ctypes.c_void_p]
pdfium.FPDFBitmap_GetStride.argtypes = [ctypes.c_void_p]
pdfium.FPDF_InitLibrary()


def pdfium_alone(path, size):
    """The page drawn by PDFium into size x size pixels: rows of (r, g, b)."""
    doc = pdfium.FPDF_LoadDocument(path.encode(), None)
    page = pdfium.FPDF_LoadPage(doc, 0)
    assert doc and page, path
    bitmap = pdfium.FPDFBitmap_Create(size, size, 0)
    pdfium.FPDFBitmap_FillRect(bitmap, 0, 0, size, size, 0xFFFFFFFF)
    pdfium.FPDF_RenderPageBitmap(bitmap, page, 0, 0, size, size, 0, 0x01)
    stride = pdfium.FPDFBitmap_GetStride(bitmap)
    data = ctypes.string_at(pdfium.FPDFBitmap_GetBuffer(bitmap), stride * size)
    return [[(data[y * stride + 4 * x + 2], data[y * stride + 4 * x + 1], data[y * stride + 4 * x])
             for x in range(size)] for y in range(size)]


def screen(path):
    """The snapshot's pixels: a function of (x, y) from the top left, and its size."""
    data = open(path, "rb").read()
    start, = struct.unpack_from("<I", data, 10)
    w, h = struct.unpack_from("<ii", data, 18)
    bpp = struct.unpack_from("<H", data, 28)[0] // 8
    row = (w * bpp + 3) & ~3
    def px(x, y):
        o = start + (abs(h) - 1 - y if h > 0 else y) * row + x * bpp
        return data[o + 2], data[o + 1], data[o]
    return px, w, abs(h)


red = lambda p: p[0] > 200 and p[1] < 80 and p[2] < 80
failures = []
for kind in kinds:
    px, w, h = screen("%s/%s.bmp" % (folder, kind))
    # The red square lies 20 points from the page's top and left edges and is 40 wide.
    square = next(((x, y) for y in range(0, h - 40, 2) for x in range(0, w - 40, 2)
                   if red(px(x, y)) and red(px(x + 30, y + 30))), None)
    if not square:
        failures.append("%s: the page on screen has no red square (a stand-in?)" % kind)
        continue
    x0, y0 = square
    while x0 > 0 and red(px(x0 - 1, y0 + 10)): x0 -= 1
    while y0 > 0 and red(px(x0 + 10, y0 - 1)): y0 -= 1
    # The page's edges, along a row of its white margin above the square: the view's
    # zoom of 100 % need not be one pixel a point.
    white = lambda p: min(p) > 250
    row = y0 - 18
    left, right = x0 - 1, x0 - 1
    while left > 0 and white(px(left - 1, row)): left -= 1
    while right < w - 1 and white(px(right + 1, row)): right += 1
    size = right - left + 1
    scale = size / 480.0
    top = round(y0 - 20 * scale)
    if not (0.9 < scale < 1.6 and left >= 0 and top >= 0 and left + size <= w and top + size <= h):
        failures.append("%s: the page is not wholly on screen at about 100%% (%g at %d, %d)" % (kind, scale, left, top))
        continue
    alone = pdfium_alone("%s/%s.pdf" % (folder, kind), size)
    block, worst, total, blocks = 8, 0.0, 0.0, 0
    for by in range(0, size - block + 1, block):
        for bx in range(0, size - block + 1, block):
            a = [0, 0, 0]
            s = [0, 0, 0]
            for y in range(by, by + block):
                for x in range(bx, bx + block):
                    p, q = alone[y][x], px(left + x, top + y)
                    for c in range(3):
                        a[c] += p[c]
                        s[c] += q[c]
            diff = max(abs(a[c] - s[c]) for c in range(3)) / (block * block)
            worst, total, blocks = max(worst, diff), total + diff, blocks + 1
    mean = total / blocks
    print("%s: mean block difference %.1f, worst %.1f" % (kind, mean, worst), file=sys.stderr)
    if mean > 12 or worst > 80:
        failures.append("%s: the page on screen differs from PDFium's (mean %.1f, worst %.1f)" % (kind, mean, worst))
assert not failures, failures
PY
echo ok
