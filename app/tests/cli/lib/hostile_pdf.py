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
  inlinebomb an inline image of 8 x 8 pixels whose deflated data comes to 3 GiB
  jpxbig     a JPEG 2000 image of 8 x 8 pixels by its dictionary whose codestream says
             30,000 x 30,000
  smask      an image of 8 x 8 pixels with a soft mask of 40,000 x 40,000
  icc        a colour space whose ICC profile comes to 1.5 GB once inflated
  fontpad    a font whose embedded file comes to 1.3 GB once inflated
  sampled    a shading whose sampled function holds 512 MB of samples
  transfer   a graphics state whose transfer function holds 512 MB of samples
  ink        an ink annotation of 3 million points without an appearance
  lattice    a lattice-form mesh of 520,000 triangles whose vertices take 3 bits each
  glyphstring  one string of 200,000 glyphs of 600 pt shown on one spot
  knockout   knockout transparency groups nested nine deep, each drawing the next twice
  ocexpr     200 fills under an optional-content membership whose visibility expression
             comes to 2 million references (a list that names another 2,000 times)
  clipglyphs 1 million glyphs shown in a clipping text render mode
  maskpair   two full-page fills under a soft mask whose group holds 1,666 of them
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


def zeros_deflated(size):
    """`size` zero bytes deflated, made a mebibyte at a time."""
    z = zlib.compressobj(9)
    chunk = bytes(1 << 20)
    out = [z.compress(chunk) for _ in range(size >> 20)]
    out.append(z.compress(bytes(size & ((1 << 20) - 1))))
    return b"".join(out) + z.flush()


def deflated_stream(dict_body, size):
    data = zeros_deflated(size)
    return b"<< %s /Filter /FlateDecode /Length %d >>\nstream\n%s\nendstream" % (dict_body, len(data), data)


def jpx_codestream(w, h, components):
    """A JPEG 2000 codestream of one tile that codes nothing: every sample is zero."""
    import struct
    siz = struct.pack(">HIIIIIIIIH", 0, w, h, 0, 0, w, h, 0, 0, components) + b"\x07\x01\x01" * components
    cod = struct.pack(">BBHBBBBBB", 0, 0, 1, 0, 0, 4, 4, 0, 1)
    qcd = bytes([0x40, 8 << 3])
    sot = struct.pack(">HIBB", 0, 0, 0, 1)
    return (b"\xff\x4f" + b"\xff\x51" + struct.pack(">H", len(siz) + 2) + siz
            + b"\xff\x52" + struct.pack(">H", len(cod) + 2) + cod
            + b"\xff\x5c" + struct.pack(">H", len(qcd) + 2) + qcd
            + b"\xff\x90" + struct.pack(">H", len(sot) + 2) + sot + b"\xff\x93" + b"\x00" * components
            + b"\xff\xd9")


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
elif kind in ("maskfills", "maskpair"):
    # Full-page fills (30, or two) under one soft mask whose group holds full-page fills
    # (1,600, or 1,666).
    painted, grouped = (30, 1600) if kind == "maskfills" else (2, 1666)
    objs = [catalog, tree, page(b"/Resources << /ExtGState << /M 5 0 R >> >>"),
            stream(b"", square + b"/M gs\n" + b"0 0 612 792 re f\n" * painted),
            b"<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 6 0 R >> >>",
            stream(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS /DeviceGray >>",
                   b"0.5 g 0 0 612 792 re f\n" * grouped)]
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
elif kind == "inlinebomb":
    # An inline image that declares 8 x 8 grey pixels; its data inflates to 3 GiB.
    data = zeros_deflated(3 << 30)
    content = square + b"q 100 0 0 100 72 72 cm BI /W 8 /H 8 /CS /G /BPC 8 /F /Fl ID\n" + data + b"\nEI Q\n"
    objs = [catalog, tree, page(), stream(b"", content, compress=False)]
elif kind == "jpxbig":
    # An image of 8 x 8 pixels by its dictionary whose codestream says 30,000 x 30,000.
    code = jpx_codestream(30000, 30000, 3)
    objs = [catalog, tree, page(b"/Resources << /XObject << /I 5 0 R >> >>"),
            stream(b"", square + b"q 200 0 0 200 72 72 cm /I Do Q\n"),
            b"<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
            b"/Filter /JPXDecode /Length %d >>\nstream\n" % len(code) + code + b"\nendstream"]
elif kind == "smask":
    # An image of 8 x 8 grey pixels with a soft mask of 40,000 x 40,000 (1.6 GB).
    objs = [catalog, tree, page(b"/Resources << /XObject << /I 5 0 R >> >>"),
            stream(b"", square + b"q 200 0 0 200 72 72 cm /I Do Q\n"),
            stream(b"/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                   b"/SMask 6 0 R", b"\x80" * 64),
            deflated_stream(b"/Type /XObject /Subtype /Image /Width 40000 /Height 40000 /ColorSpace /DeviceGray "
                            b"/BitsPerComponent 8", 40000 * 40000)]
elif kind == "icc":
    # A fill in a colour space whose ICC profile inflates to 1.5 GB.
    objs = [catalog, tree, page(b"/Resources << /ColorSpace << /C [/ICCBased 5 0 R] >> >>"),
            stream(b"", square + b"/C cs 0 0 1 sc 300 300 100 100 re f\n"),
            deflated_stream(b"/N 3", 1500 << 20)]
elif kind == "fontpad":
    # Text in a TrueType font whose embedded file inflates to 1.3 GB.
    objs = [catalog, tree, page(b"/Resources << /Font << /F 5 0 R >> >>"),
            stream(b"", square + b"BT /F 24 Tf 72 400 Td (Padded) Tj ET\n"),
            b"<< /Type /Font /Subtype /TrueType /BaseFont /Padded /FirstChar 32 /LastChar 126 "
            b"/Widths [%s] /FontDescriptor 6 0 R >>" % b" ".join([b"500"] * 95),
            b"<< /Type /FontDescriptor /FontName /Padded /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
            b"/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
            deflated_stream(b"/Length1 %d" % (1300 << 20), 1300 << 20)]
elif kind in ("sampled", "transfer"):
    # A sampled function of 512 MB of samples (three outputs of 8 bits each): a shading's,
    # or a graphics state's transfer function.
    samples = (512 << 20) // 3
    function = deflated_stream(b"/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /BitsPerSample 8 /Size [%d]"
                               % samples, samples * 3)
    if kind == "sampled":
        objs = [catalog, tree, page(b"/Resources << /Shading << /S 5 0 R >> >>"), stream(b"", square + b"/S sh\n"),
                b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] /Function 6 0 R >>", function]
    else:
        function = function.replace(b"/Range [0 1 0 1 0 1]", b"/Range [0 1]", 1)
        objs = [catalog, tree, page(b"/Resources << /ExtGState << /G 5 0 R >> >>"),
                stream(b"", square + b"/G gs 0 0 1 rg 300 300 100 100 re f\n"),
                b"<< /Type /ExtGState /TR 6 0 R >>", function]
elif kind == "ink":
    # An ink annotation of 3 million points over the page, without an appearance.
    n = 3000000
    points = b" ".join(b"%d %d" % (72 + i % 468, 72 + (i * 7) % 648) for i in range(n))
    objs = [catalog, tree, page(b"/Annots [5 0 R]"), stream(b"", square),
            b"<< /Type /Annot /Subtype /Ink /Rect [72 72 540 720] /C [0 0 1] /InkList [[" + points + b"]] >>"]
elif kind == "lattice":
    # A lattice of 501 rows of 521 vertices (520,000 triangles), each vertex two 1-bit
    # coordinates and a 1-bit grey: at the corners of the page, so most triangles are
    # big, in under 100 kB.
    import random
    random.seed(1)
    columns, rows = 521, 501
    bits = (columns * rows * 3 + 7) // 8
    data = bytes(random.randrange(256) for _ in range(bits))
    objs = [catalog, tree, page(b"/Resources << /Shading << /S 5 0 R >> >>"), stream(b"", square + b"/S sh\n"),
            stream(b"/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 1 /BitsPerComponent 1 "
                   b"/VerticesPerRow %d /Decode [0 612 0 792 0 1]" % columns, data)]
elif kind in ("glyphstring", "clipglyphs"):
    # One Tj of 200,000 glyphs of 600 pt, each drawn back over the one before (the
    # character spacing takes back the advance); or a million glyphs in a clipping render mode,
    # a thousand strings of a thousand, in one text object, then a fill through the clip.
    font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    if kind == "glyphstring":
        text = b"BT /F 600 Tf -400.2 Tc 100 100 Td (" + b"A" * 200000 + b") Tj ET\n"
    else:
        line = b"(" + b"AB" * 500 + b") Tj\n"
        text = b"BT /F 12 Tf 7 Tr 72 700 Td -0.5 Tc " + line * 1000 + b"ET 0 0 1 rg 0 0 612 792 re f\n"
    objs = [catalog, tree, page(b"/Resources << /Font << /F 5 0 R >> >>"), stream(b"", square + text), font]
elif kind == "knockout":
    # Nine forms, each a knockout transparency group that fills the page half
    # transparent and then draws the next twice: 511 groups in one form drawn.
    levels = 9
    gs = b"/ExtGState << /H << /ca 0.5 >> >>"
    objs = [catalog, tree, page(b"/Resources << /XObject << /K 5 0 R >> %s >>" % gs), stream(b"", square + b"/K Do\n")]
    for i in range(levels):
        inner = b"/XObject << /K %d 0 R >> " % (6 + i) if i + 1 < levels else b""
        body = b"/H gs 0 %g 1 rg 0 0 612 792 re f\n" % (i / levels) + (b"/K Do\n" * 2 if i + 1 < levels else b"")
        objs.append(stream(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                           b"/Group << /S /Transparency /K true /CS /DeviceRGB >> /Resources << %s%s >>" % (inner, gs),
                           body))
elif kind == "ocexpr":
    # 200 fills marked with an optional-content membership whose expression ORs a list
    # of 2,000 references to another list that holds 1,000 references to one group:
    # 2 million references, evaluated for each fill, in a few kilobytes.
    ocg = b"<< /Type /OCG /Name (Layer) >>"
    catalog = b"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /ON [5 0 R] >> >> >>"
    content = square + b"/OC /M BDC\n" + b"0 0 1 rg 300 300 100 100 re f\n" * 200 + b"EMC\n"
    objs = [catalog, tree, page(b"/Resources << /Properties << /M 6 0 R >> >>"), stream(b"", content), ocg,
            b"<< /Type /OCMD /OCGs [5 0 R] /VE [/Or" + b" 7 0 R" * 2000 + b"] >>",
            b"[/And" + b" 5 0 R" * 1000 + b"]"]
else:
    sys.exit("unknown kind " + kind)
write_pdf(path, objs)
