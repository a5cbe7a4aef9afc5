"""hostile_pdf.py KIND PATH: writes a small PDF whose page costs a reader work out of
proportion to its size, of one of these kinds:
  operators  a page of 3 million path operators (0 0 m 1 1 l S, compressed)
  forms      form XObjects that fan out: each draws the next ten times, six levels deep
  parents    a page tree whose /Parent chain loops (page -> 5 -> 2 -> 5)
  pixels     an image declared as 10^9 pixels (its data a few bytes)
  matrix     an image drawn with the matrix 1e9 0 0 1e9 72 72
  fills      a page within every bound that still takes minutes to draw: 200,000
             half-transparent fills of the whole page
  formfills  4,000 half-transparent fills of the whole page inside one form: a call
             PDFium can't pause that takes minutes
  selfform   a form that lists itself in its own resources and draws itself ten times
  formpair   two forms that draw each other (A draws B ten times, B draws A ten times)
  renamed    a form that draws itself ten times through a second name for itself
  patternform  a page filled with a tiling pattern whose cell draws a form that fills
             with the same pattern
  glyphform  a Type 3 font whose glyph draws a form that shows the same glyph
  maskgroup  a form drawn under a soft mask whose group draws that form again
  appearance an annotation's appearance that draws a form that draws the appearance
  stitching  a shading whose function is a chain of 50,000 stitching functions
  deepforms  a form that draws itself ten times behind a chain of 32 forms
  inline     an inline image of 50,000 x 50,000 grey pixels (2.4 MB deflated)
  postscript a function-based shading whose PostScript function holds 300,000 operators
  mesh       a triangle mesh of two million triangles
  maskfills  30 full-page fills under a soft mask whose group holds 1,600 of them
  annots     200,000 square annotations sharing one appearance
  bigimage   a 20,000 x 20,000 RGB image
  loopcell   a line of words and a link over a page filled with a tiling pattern whose
             20-pt cell repeats every quarter point (millions of overlapping tiles)
"""
import sys
import zlib

from pdf_objects import write_pdf

kind, path = sys.argv[1], sys.argv[2]
catalog = b"<< /Type /Catalog /Pages 2 0 R >>"
tree = b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"


def stream(dict_body, data, compress=True):
    if compress:
        data = zlib.compress(data, 9)
        dict_body += b" /Filter /FlateDecode"
    return b"<< %s /Length %d >>\nstream\n%s\nendstream" % (dict_body, len(data), data)


def page(extra=b"", parent=2):
    return b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents 4 0 R %s >>" % (parent, extra)


# A red square first, so that a drawn page can be told from a blank one.
square = b"1 0 0 rg 72 600 200 100 re f\n"
if kind == "operators":
    objs = [catalog, tree, page(), stream(b"", square + b"0 0 m 1 1 l S\n" * 3000000)]
elif kind == "forms":
    levels = 6
    resources = b" ".join(b"/X%d %d 0 R" % (i, 5 + i) for i in range(levels))
    objs = [catalog, tree, page(b"/Resources << /XObject << %s >> >>" % resources), stream(b"", square + b"/X0 Do\n")]
    for i in range(levels):
        body = b"/X%d Do\n" % (i + 1) * 10 if i + 1 < levels else b"0 0 m 1 1 l S\n"
        objs.append(stream(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << %s >> >>"
                           % resources, body))
elif kind == "parents":
    # Page 3's parent is 5, whose parent is 2, whose kid 5 points back to 2: the pages
    # node 5 sits under 2 and claims 2 as its parent's child again through its /Parent.
    objs = [catalog,
            b"<< /Type /Pages /Kids [5 0 R] /Count 1 /Parent 5 0 R >>",
            page(parent=5),
            stream(b"", square, compress=False),
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 2 0 R /Resources << >> >>"]
elif kind in ("pixels", "matrix"):
    if kind == "pixels":
        image = stream(b"/Type /XObject /Subtype /Image /Width 100000 /Height 10000 /ColorSpace /DeviceGray "
                       b"/BitsPerComponent 8", b"\x80" * 64)
        draw = b"q 200 0 0 200 72 72 cm /Im0 Do Q\n"
    else:
        image = stream(b"/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                       b"/BitsPerComponent 8", b"\x00\x80\x80\x00")
        draw = b"q 1e9 0 0 1e9 72 72 cm /Im0 Do Q\n"
    objs = [catalog, tree, page(b"/Resources << /XObject << /Im0 5 0 R >> >>"), stream(b"", square + draw), image]
elif kind == "fills":
    objs = [catalog, tree, page(b"/Resources << /ExtGState << /G0 5 0 R >> >>"),
            stream(b"", b"/G0 gs\n" + b"0 0 612 792 re f\n" * 200000), b"<< /Type /ExtGState /ca 0.5 >>"]
elif kind == "formfills":
    objs = [catalog, tree, page(b"/Resources << /XObject << /X0 5 0 R >> >>"), stream(b"", b"/X0 Do\n"),
            stream(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /ExtGState << /G0 6 0 R >> >>",
                   b"/G0 gs\n" + b"0 0 612 792 re f\n" * 4000),
            b"<< /Type /ExtGState /ca 0.5 >>"]
elif kind in ("selfform", "formpair", "renamed"):
    # Each form draws a line, then its partner (itself for one form) ten times: a reader
    # that does not see the cycle draws ten times more forms at every level.
    form = b"/Type /XObject /Subtype /Form /BBox [0 0 612 792]"
    if kind == "formpair":
        forms = [stream(form + b" /Resources << /XObject << /B 6 0 R >> >>", b"0 0 m 1 1 l S\n" + b"/B Do\n" * 10),
                 stream(form + b" /Resources << /XObject << /A 5 0 R >> >>", b"0 0 m 1 1 l S\n" + b"/A Do\n" * 10)]
    else:
        name = b"/Again" if kind == "renamed" else b"/A"
        forms = [stream(form + b" /Resources << /XObject << /A 5 0 R /Again 5 0 R >> >>",
                        b"0 0 m 1 1 l S\n" + (name + b" Do\n") * 10)]
    objs = [catalog, tree, page(b"/Resources << /XObject << /A 5 0 R >> >>"), stream(b"", square + b"/A Do\n")]
    objs += forms
elif kind in ("patternform", "glyphform", "maskgroup", "appearance"):
    # Object 5 draws form 6, which draws 5 again, ten times: a reader that does not see
    # the cycle draws ten times more at every level.
    form = b"/Type /XObject /Subtype /Form /BBox [0 0 612 792]"
    line = b"0 0 m 1 1 l S\n"
    extra = b""
    if kind == "patternform":
        resources = b"/Pattern << /P 5 0 R >> /XObject << /F 6 0 R >>"
        first = stream(b"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 "
                       b"/YStep 20 /Resources << %s >>" % resources, b"/F Do\n")
        again = b"/Pattern cs /P scn 0 0 20 20 re f\n" * 10
        page_content = square + b"/Pattern cs /P scn 0 0 612 792 re f\n"
    elif kind == "glyphform":
        resources = b"/Font << /T3 5 0 R >> /XObject << /F 6 0 R >>"
        first = (b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] "
                 b"/CharProcs << /a 7 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
                 b"/FirstChar 97 /LastChar 97 /Widths [10] /Resources << %s >> >>" % resources)
        again = b"BT /T3 12 Tf 10 10 Td (a) Tj ET\n" * 10
        extra = stream(b"", b"10 0 0 0 10 10 d1 /F Do\n")
        page_content = square + b"BT /T3 12 Tf 100 100 Td (a) Tj ET\n"
    elif kind == "maskgroup":
        resources = b"/ExtGState << /M 5 0 R >> /XObject << /F 6 0 R >>"
        first = (b"<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 6 0 R >> >>")
        again = b"/M gs " + b"0 0 10 10 re f\n" * 10
        page_content = square + b"/F Do\n"
    else:
        resources = b"/XObject << /A 5 0 R /F 6 0 R >>"
        first = stream(form + b" /Resources << %s >>" % resources, line + b"/F Do\n" * 10)
        again = b"/A Do\n" * 10
        extra = b"<< /Type /Annot /Subtype /Square /Rect [72 72 300 300] /AP << /N 5 0 R >> >>"
        page_content = square
    group = b" /Group << /S /Transparency /CS /DeviceRGB >>" if kind == "maskgroup" else b""
    objs = [catalog, tree,
            page(b"/Resources << %s >>%s" % (resources, b" /Annots [7 0 R]" if kind == "appearance" else b"")),
            stream(b"", page_content), first,
            stream(form + group + b" /Resources << %s >>" % resources, line + again)]
    if extra:
        objs.append(extra)
elif kind == "stitching":
    # A shading over the page whose function is a chain of 50,000 stitching functions,
    # each an object of its own: a reader that follows it by calls within calls runs out
    # of stack.
    n = 50000
    objs = [catalog, tree, page(b"/Resources << /Shading << /S 5 0 R >> >>"), stream(b"", square + b"/S sh\n"),
            b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] /Function 6 0 R >>"]
    for i in range(n):
        if i + 1 < n:
            objs.append(b"<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [%d 0 R] >>" % (7 + i))
        else:
            objs.append(b"<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>")
elif kind == "deepforms":
    # A form that draws itself ten times, reached through a chain of 32 forms that each
    # draw the next once: deeper than the page measure follows.
    depth = 32
    form = b"/Type /XObject /Subtype /Form /BBox [0 0 612 792]"
    objs = [catalog, tree, page(b"/Resources << /XObject << /F 5 0 R >> >>"), stream(b"", square + b"/F Do\n")]
    for i in range(depth):
        objs.append(stream(form + b" /Resources << /XObject << /F %d 0 R >> >>" % (6 + i), b"/F Do\n"))
    last = 5 + depth
    objs.append(stream(form + b" /Resources << /XObject << /A %d 0 R >> >>" % last, b"0 0 m 1 1 l S\n" + b"/A Do\n" * 10))
elif kind == "inline":
    # An inline image of 50,000 x 50,000 grey pixels, its data 2.5 GB of zeros deflated.
    w = 50000
    z = zlib.compressobj(9)
    row = bytes(w)
    data = b"".join(z.compress(row) for _ in range(w)) + z.flush()
    content = square + b"q 612 0 0 792 0 0 cm BI /W %d /H %d /CS /G /BPC 8 /F /Fl ID\n" % (w, w) + data + b"\nEI Q\n"
    objs = [catalog, tree, page(), stream(b"", content, compress=False)]
elif kind == "postscript":
    # A function-based shading over the page whose PostScript function holds 300,000
    # operators: evaluated for every pixel.
    fn = b"{ " + b"dup mul " * 150000 + b"pop pop 0.5 }"
    objs = [catalog, tree, page(b"/Resources << /Shading << /S 5 0 R >> >>"), stream(b"", square + b"/S sh\n"),
            b"<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] /Matrix [612 0 0 792 0 0] /Function 6 0 R >>",
            stream(b"/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", fn)]
elif kind == "mesh":
    # A free-form triangle mesh of two million triangles over the page.
    import random, struct
    random.seed(1)
    vertices = bytearray()
    for _ in range(2000000 * 3):
        vertices += struct.pack(">BHHB", 0, random.randrange(65536), random.randrange(65536), random.randrange(256))
    objs = [catalog, tree, page(b"/Resources << /Shading << /S 5 0 R >> >>"), stream(b"", square + b"/S sh\n"),
            stream(b"/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 16 /BitsPerComponent 8 "
                   b"/BitsPerFlag 8 /Decode [0 612 0 792 0 1]", bytes(vertices))]
elif kind == "maskfills":
    # 30 full-page fills under one soft mask whose group holds 1,600 full-page fills.
    objs = [catalog, tree, page(b"/Resources << /ExtGState << /M 5 0 R >> >>"),
            stream(b"", square + b"/M gs\n" + b"0 0 612 792 re f\n" * 30),
            b"<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 6 0 R >> >>",
            stream(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS /DeviceGray >>",
                   b"0.5 g 0 0 612 792 re f\n" * 1600)]
elif kind == "annots":
    # 200,000 square annotations sharing one appearance.
    n = 200000
    annots = b" ".join(b"%d 0 R" % (7 + i) for i in range(n))
    objs = [catalog, tree, page(b"/Annots 6 0 R"), stream(b"", square),
            stream(b"/Type /XObject /Subtype /Form /BBox [0 0 10 10]", b"0 0 1 RG 0 0 10 10 re S\n"),
            b"[" + annots + b"]"]
    for i in range(n):
        x, y = 20 + (i % 570), 20 + (i // 570) % 750
        objs.append(b"<< /Type /Annot /Subtype /Square /Rect [%d %d %d %d] /AP << /N 5 0 R >> >>" % (x, y, x + 10, y + 10))
elif kind == "bigimage":
    # A 20,000 x 20,000 RGB image over the page (1.2 GB once decoded).
    w = 20000
    z = zlib.compressobj(9)
    row = bytes([200, 220, 255]) * w
    data = b"".join(z.compress(row) for _ in range(w)) + z.flush()
    objs = [catalog, tree, page(b"/Resources << /XObject << /I 5 0 R >> >>"),
            stream(b"", square + b"q 612 0 0 792 0 0 cm /I Do Q\n"),
            b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8 "
            b"/Filter /FlateDecode /Length %d >>\nstream\n" % (w, w, len(data)) + data + b"\nendstream"]
elif kind == "loopcell":
    # The whole page filled with a pattern whose cell of 20 x 20 points repeats every
    # quarter point: some 7.7 million tiles, each overlapping thousands of others. A line
    # of words in Helvetica over it, and a link to a web address.
    content = (square + b"q /Pattern cs /P scn 0 0 612 792 re f Q\n"
               b"BT /F1 24 Tf 72 500 Td 0 0 0 rg (Patterned garden words) Tj ET\n")
    objs = [catalog, tree,
            page(b"/Resources << /Pattern << /P 5 0 R >> /Font << /F1 6 0 R >> >> /Annots [7 0 R]"),
            stream(b"", content),
            stream(b"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] "
                   b"/XStep 0.25 /YStep 0.25 /Resources << >>",
                   b"0.2 0.5 0.2 RG 0.1 w 0 0 m 20 20 l S 0 20 m 20 0 l S 10 0 m 10 20 l S"),
            b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
            b"<< /Type /Annot /Subtype /Link /Rect [72 490 340 524] /Border [0 0 0] "
            b"/A << /S /URI /URI (https://example.com/garden) >> >>"]
else:
    sys.exit("unknown kind " + kind)
write_pdf(path, objs)
