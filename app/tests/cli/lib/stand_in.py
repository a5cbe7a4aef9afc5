"""Reads a window snapshot (a BMP the automation's snapshot wrote) for the page in the
middle of the view: whether it is a white stand-in with its line of text across the
middle, not the red square the test pages' content starts with."""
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

    x, y = w // 2, abs(h) // 2 - 40
    if not white(x, y):
        return False, ("no page in the middle", px(x, y))
    left, right, top, bottom = x, x, y, y
    while left > 0 and white(left - 1, y):
        left -= 1
    while right < w - 1 and white(right + 1, y):
        right += 1
    x = right - 3  # past the end of the line
    while top > 0 and white(x, top - 1):
        top -= 1
    while bottom < abs(h) - 1 and white(x, bottom + 1):
        bottom += 1
    if right - left <= 200 or bottom - top <= 200:
        return False, ("the page is small", left, top, right, bottom)
    red = sum(1 for yy in range(top, bottom + 1, 2) for xx in range(left, right + 1, 2)
              if px(xx, yy)[0] > 200 and max(px(xx, yy)[1:]) < 80)
    middle = (top + bottom) // 2
    dark = sum(1 for yy in range(middle - 25, middle + 10) for xx in range(left, right + 1)
               if max(px(xx, yy)) < 100)
    return red == 0 and dark > 50, ("red", red, "dark", dark)
