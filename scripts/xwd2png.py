#!/usr/bin/env python3
"""Turns an X window dump (xwd -root) of a 24- or 32-bit TrueColor screen into a PNG.
Usage: xwd2png.py IN.xwd OUT.png"""
import struct, sys, zlib

data = open(sys.argv[1], "rb").read()
fields = struct.unpack(">25I", data[:100])
(header_size, version, fmt, depth, width, height, xoffset, byte_order, unit, bit_order, pad, bpp, bytes_per_line,
 visual_class, red_mask, green_mask, blue_mask, bits_per_rgb, colormap_entries, ncolors) = fields[:20]
assert version == 7 and fmt == 2 and bpp == 32, "a 32-bit ZPixmap dump"
pixels = data[header_size + ncolors * 12:]


def shift(mask):
    return (mask & -mask).bit_length() - 1


rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
order = "<" if byte_order == 0 else ">"
rows = []
for y in range(height):
    line = pixels[y * bytes_per_line:y * bytes_per_line + width * 4]
    values = struct.unpack(order + "%dI" % width, line)
    row = bytearray(b"\0")
    for v in values:
        row += bytes(((v & red_mask) >> rs, (v & green_mask) >> gs, (v & blue_mask) >> bs))
    rows.append(bytes(row))


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
open(sys.argv[2], "wb").write(png)
