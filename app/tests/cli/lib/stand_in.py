"""Reads a window snapshot (a BMP the automation's snapshot wrote) for the page in the
middle of the view: whether it is a white stand-in with its lines of text, not the red
square the test pages' content starts with."""
import struct


def page_is_stand_in(path):
    """Answers (True, detail) when the page in the middle is a stand-in, else (False, detail)."""
    data = open(path, "rb").read()
    start, = struct.unpack_from("<I", data, 10)
    w, h = struct.unpack_from("<ii", data, 18)
    bpp = struct.unpack_from("<H", data, 28)[0] // 8
    row = (w * bpp + 3) & ~3

    def px(x, y):  # top-down
        o = start + (abs(h) - 1 - y if h > 0 else y) * row + x * bpp
        return data[o + 2], data[o + 1], data[o]

    def white(x, y):
        return px(x, y) == (255, 255, 255)

    def bounds(x, y):  # the white run through (x, y) along the row, then along a column
        left, right = x, x
        while left > 0 and white(left - 1, y):
            left -= 1
        while right < w - 1 and white(right + 1, y):
            right += 1
        top, bottom, x = y, y, right - 3  # near the page's edge, past the lines of text
        while top > 0 and white(x, top - 1):
            top -= 1
        while bottom < abs(h) - 1 and white(x, bottom + 1):
            bottom += 1
        return left, top, right, bottom

    # The page's white around a row near the middle of the view that no line of text crosses.
    x, middle = w // 2, abs(h) // 2 - 40
    found = None
    for y in range(middle, middle + 150, 3):
        if white(x, y):
            left, top, right, bottom = bounds(x, y)
            if right - left > 200 and bottom - top > 200:
                found = (left, top, right, bottom)
                break
    if found is None:
        return False, ("no page in the middle", px(x, middle))
    left, top, right, bottom = found
    red = sum(1 for yy in range(top, bottom + 1, 2) for xx in range(left, right + 1, 2)
              if px(xx, yy)[0] > 200 and max(px(xx, yy)[1:]) < 80)
    # The stand-in's lines, written down the page.
    dark = sum(1 for yy in range(top, bottom + 1) for xx in range(left, right + 1) if max(px(xx, yy)) < 100)
    return red == 0 and dark > 50, ("red", red, "dark", dark)
