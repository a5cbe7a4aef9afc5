"""heavy_pdf.py KIND PATH: writes a one-page PDF (480 x 480 points) of the heavy but
ordinary kind every reader draws in seconds, of one of these kinds:
  map      340,000 short strokes (over a million operators)
  hatch    21,000 small fills with a hatched tiling pattern (a drawing sheet)
  masked   21,000 small fills under one soft mask
  groups   21,000 symbols, each a form with a transparency group
  type3    a Type 3 font with one logo glyph of 1,200 operators, shown once among
           1,000 ordinary glyphs
Each is past what an older, stricter measure refused (a million operators, 20,000 draws
of forms, pattern cells and mask groups) and small enough to draw in a few seconds.
Each page ends with a red square at (20, 420)-(60, 460), drawn last and alone, so that
where the page lies on a screen can be found.
"""
import sys
import zlib

from pdf_objects import write_pdf

kind, path = sys.argv[1], sys.argv[2]
catalog = b"<< /Type /Catalog /Pages 2 0 R >>"
tree = b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
anchor = b"\n1 0 0 rg 20 420 40 40 re f\n"


def stream(dict_body, data):
    data = zlib.compress(data, 6)
    return b"<< %s /Filter /FlateDecode /Length %d >>\nstream\n%s\nendstream" % (dict_body, len(data), data)


def page(resources):
    return b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 480 480] /Contents 4 0 R /Resources << %s >> >>" % resources


def grid(n, cols, step):
    """The lower left corners of n cells in rows of `cols`, `step` apart."""
    return [(10 + (i % cols) * step, 10 + (i // cols) * step) for i in range(n)]


if kind == "map":
    parts = []
    for i in range(340000):
        x, y = (i * 37) % 460 + 10, (i * 53 // 460) % 460 + 10
        parts.append(b"%d %d m %d %d l S" % (x, y, x + 3, y + (i % 5) - 2))
    content = b"0 0 0.6 RG 0.2 w\n" + b"\n".join(parts)
    objs = [catalog, tree, page(b""), stream(b"", b"q " + content + b" Q" + anchor)]
elif kind == "hatch":
    cells = grid(21000, 300, 1.5)
    fills = b"\n".join(b"%.1f %.1f 1.2 1.2 re f" % (x, y * 0.56) for x, y in cells)
    objs = [catalog, tree, page(b"/Pattern << /P 5 0 R >>"),
            stream(b"", b"q /Pattern cs /P scn\n" + fills + b" Q" + anchor),
            stream(b"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 "
                   b"/Resources << >>", b"0 0 0.5 RG 0.5 w 0 0 m 4 4 l S 2 0 m 4 2 l S 0 2 m 2 4 l S")]
elif kind == "masked":
    cells = grid(21000, 200, 2.2)
    fills = b"\n".join(b"%.1f %.1f 1.8 1.8 re f" % (x, y * 0.7) for x, y in cells)
    objs = [catalog, tree, page(b"/ExtGState << /M 5 0 R >>"),
            stream(b"", b"q /M gs 0 0.4 0 rg\n" + fills + b" Q" + anchor),
            b"<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 6 0 R >> >>",
            stream(b"/Type /XObject /Subtype /Form /BBox [0 0 480 480] /Group << /S /Transparency /CS /DeviceGray >>",
                   b"0.3 g 0 0 480 480 re f 1 g 120 120 240 240 re f")]
elif kind == "groups":
    cells = grid(21000, 200, 2.3)
    draws = b"\n".join(b"q 1 0 0 1 %.1f %.1f cm /S Do Q" % (x, y * 0.66) for x, y in cells)
    objs = [catalog, tree, page(b"/XObject << /S 5 0 R >>"), stream(b"", b"q " + draws + b" Q" + anchor),
            stream(b"/Type /XObject /Subtype /Form /BBox [0 0 3 3] /Group << /S /Transparency >> "
                   b"/Resources << /ExtGState << /H << /ca 0.6 >> >> >>",
                   b"/H gs 0.8 0.5 0 rg 0 0 m 2 0 l 1 2 l h f 0 G 0.2 w 0 0 m 2 0 l 1 2 l s")]
elif kind == "type3":
    # The logo: a ring of 400 short strokes (1,200 operators) in a 100 x 100 glyph.
    logo = b"100 0 d0 " + b" ".join(b"%d %d m %d %d l S" % (i % 20 * 5, i // 20 * 5, i % 20 * 5 + 4, i // 20 * 5 + 4)
                                     for i in range(400))
    mark = b"100 0 d0 10 10 60 60 re f"
    line = b"(" + b"a" * 50 + b") Tj 0 -12 Td "
    text = b"BT /T3 10 Tf 20 380 Td 0 0 0.7 rg " + line * 20 + b"ET BT /T3 100 Tf 300 200 Td (b) Tj ET"
    objs = [catalog, tree, page(b"/Font << /T3 5 0 R >>"), stream(b"", b"q " + text + b" Q" + anchor),
            b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] "
            b"/CharProcs << /a 6 0 R /logo 7 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /logo] >> "
            b"/FirstChar 97 /LastChar 98 /Widths [100 100] /Resources << >> >>",
            stream(b"", mark), stream(b"", logo)]
else:
    sys.exit("unknown kind " + kind)
write_pdf(path, objs)
