"""What the X server shows, for the window scripts (run inside the virtual display):
  x_screen.py cursor              the name of the pointer's shape ("left_ptr", "tcross",
                                  "xterm", …, from the cursor theme; empty when unnamed)
  x_screen.py find RRGGBB[,…] Y0 Y1 [X0 X1]
                                  the box "x0 y0 x1 y1" holding the screen's pixels of those
                                  colours between rows Y0 and Y1 (and columns X0 and X1), or
                                  nothing when none is
  x_screen.py word TEXT [Y0 Y1]   the centre "x y" of the first word the screen shows
                                  (between rows Y0 and Y1 when given) that starts with
                                  TEXT (read by tesseract), or nothing when none is
"""
import ctypes
import os
import subprocess
import sys


def cursor_name():
    class Image(ctypes.Structure):
        _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                    ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                    ("serial", ctypes.c_ulong), ("pixels", ctypes.c_void_p), ("atom", ctypes.c_ulong),
                    ("name", ctypes.c_char_p)]
    x11 = ctypes.CDLL("libX11.so.6")
    xfixes = ctypes.CDLL("libXfixes.so.3")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    xfixes.XFixesQueryVersion.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(Image)
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("no display")
    major, minor = ctypes.c_int(6), ctypes.c_int(0)  # names come with version 2 on
    xfixes.XFixesQueryVersion(display, ctypes.byref(major), ctypes.byref(minor))
    image = xfixes.XFixesGetCursorImage(display)
    name = image.contents.name if image else None
    return name.decode() if name else ""


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def screen_part(x0=0, y0=0, x1=None, y1=None):
    """The screen's pixels between columns X0 and X1 and rows Y0 and Y1 (clipped to the
    screen; all of it when not given), read from the X server itself, with their width,
    height, byte order and row length. Only the part asked for is fetched: the scripts
    look often while they wait, and a whole screen read through another program each time
    took a good part of a core from the program under test."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    for name in ("XDisplayWidth", "XDisplayHeight"):
        getattr(x11, name).argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("no display")
    width, height = x11.XDisplayWidth(display, 0), x11.XDisplayHeight(display, 0)
    x0, y0 = max(x0, 0), max(y0, 0)
    x1 = width if x1 is None else min(x1, width)
    y1 = height if y1 is None else min(y1, height)
    if x1 <= x0 or y1 <= y0:
        return b"", 0, 0, 0, 0
    z_pixmap, all_planes = 2, (1 << (8 * ctypes.sizeof(ctypes.c_ulong))) - 1
    image = x11.XGetImage(display, x11.XDefaultRootWindow(display), x0, y0, x1 - x0, y1 - y0, all_planes, z_pixmap)
    if not image:
        sys.exit("the screen could not be read")
    part = image.contents
    if part.bits_per_pixel != 32:
        sys.exit("the screen has %d bits a pixel" % part.bits_per_pixel)
    data = ctypes.string_at(part.data, part.bytes_per_line * part.height)
    return data, part.width, part.height, part.byte_order, part.bytes_per_line


def find(colours, y0, y1, x0=0, x1=None):
    left, top = max(x0, 0), max(y0, 0)
    pixels, width, height, byte_order, line = screen_part(left, top, x1, y1)
    # Each colour as its pixel's bytes on the screen, and where they sit in the pixel's four
    # (the fourth byte is unused). The rows are searched for them whole: a loop over each
    # pixel in Python takes most of a second for a large box, and the scripts look often.
    wanted = []
    for c in colours:
        r, g, b = bytes.fromhex(c)
        wanted.append((bytes((b, g, r)), 0) if byte_order == 0 else (bytes((r, g, b)), 1))

    def first(row, pattern, offset):
        at = row.find(pattern, offset)
        while at != -1 and (at - offset) % 4:
            at = row.find(pattern, at + 1)
        return None if at == -1 else (at - offset) // 4

    def last(row, pattern, offset):
        at = row.rfind(pattern)
        while at != -1 and (at - offset) % 4:
            at = row.rfind(pattern, 0, at + len(pattern) - 1)
        return None if at == -1 else (at - offset) // 4

    box = None
    for i in range(height):
        row, y = pixels[i * line:i * line + 4 * width], top + i
        for pattern, offset in wanted:
            a = first(row, pattern, offset)
            if a is None:
                continue
            b = last(row, pattern, offset)
            xa, xb = left + a, left + b
            box = (xa, y, xb, y) if box is None else (min(box[0], xa), min(box[1], y), max(box[2], xb), max(box[3], y))
    return box


def screen_ppm_twice(y0=0, y1=None):
    """The screen (between rows Y0 and Y1) as a PPM picture at twice its size (the window's
    small type reads better)."""
    pixels, width, height, byte_order, line = screen_part(0, y0, None, y1)
    rows = []
    for y in range(height):
        row = pixels[y * line:y * line + 4 * width]
        channels = (row[2::4], row[1::4], row[0::4]) if byte_order == 0 else (row[1::4], row[2::4], row[3::4])
        wide = bytearray(6 * width)
        for i, c in enumerate(channels):
            wide[i::6] = c
            wide[i + 3::6] = c
        rows += [bytes(wide)] * 2
    return b"P6\n%d %d\n255\n" % (2 * width, 2 * height) + b"".join(rows)


def word(text, y0=0, y1=None):
    # One thread: tesseract's worker threads wait for each other by spinning, which on a
    # machine whose cores are all busy makes one reading take minutes instead of seconds.
    # A band of rows reads many times quicker than the whole screen: a status line shown
    # for a few seconds is read before it goes, however busy the machine.
    y0 = max(y0, 0)
    tsv = subprocess.run(["tesseract", "stdin", "stdout", "tsv"], input=screen_ppm_twice(y0, y1), check=True,
                         capture_output=True, env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout.decode()
    for line in tsv.splitlines()[1:]:
        cols = line.split("\t")
        if len(cols) == 12 and cols[11].startswith(text):
            left, top, width, height = (int(v) for v in cols[6:10])
            return (left + width // 2) // 2, y0 + (top + height // 2) // 2
    return None


if __name__ == "__main__":
    if sys.argv[1] == "cursor":
        print(cursor_name())
    elif sys.argv[1] == "find":
        box = find(sys.argv[2].split(","), *(int(v) for v in sys.argv[3:7]))
        if box:
            print("%d %d %d %d" % box)
    elif sys.argv[1] == "word":
        at = word(sys.argv[2], *(int(v) for v in sys.argv[3:5]))
        if at:
            print("%d %d" % at)
