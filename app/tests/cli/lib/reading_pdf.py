"""reading_pdf.py KIND PATH: writes a two-page PDF (US Letter) whose first page shows a
line of words, "Patterned garden words", beside content heavy enough to be drawn apart,
with a link over the page's lower half to page 2, which says "Second page". KIND:
  heavyform  a form of 6,000 small fills, drawn in one go (a detailed drawing)
  loopcell   the whole page filled with a tiling pattern whose 20-point cell is placed
             every tenth of a point, so that cells overlap by the ten thousand
"""
import sys
import zlib

from pdf_objects import write_pdf

kind, path = sys.argv[1], sys.argv[2]


def stream(dict_body, data):
    data = zlib.compress(data, 6)
    return b"<< %s /Filter /FlateDecode /Length %d >>\nstream\n%s\nendstream" % (dict_body, len(data), data)


words = b"BT /F1 24 Tf 72 700 Td (Patterned garden words) Tj ET"
if kind == "heavyform":
    fills = b"\n".join(b"%d %d 3 3 re f" % (72 + (i % 100) * 4.6, 380 + (i // 100) * 4.6) for i in range(6000))
    resources = b"/Font << /F1 7 0 R >> /XObject << /X 8 0 R >>"
    content = words + b"\nq 0 0.3 0.6 rg /X Do Q"
    extra = stream(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792]", fills)
elif kind == "loopcell":
    resources = b"/Font << /F1 7 0 R >> /Pattern << /P 8 0 R >>"
    content = b"q /Pattern cs /P scn 0 0 612 792 re f Q\n" + words
    extra = stream(b"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] "
                   b"/XStep 0.1 /YStep 0.1 /Resources << >>",
                   b"0.9 0.9 1 rg 0 0 20 20 re f 0 0 0.5 RG 0.1 w 0 0 m 20 20 l S")
else:
    sys.exit("unknown kind " + kind)

objs = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << %s >> /Contents 5 0 R "
    b"/Annots [9 0 R] >>" % resources,
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 7 0 R >> >> /Contents 6 0 R >>",
    stream(b"", content),
    stream(b"", b"BT /F1 24 Tf 72 700 Td (Second page) Tj ET"),
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    extra,
    b"<< /Type /Annot /Subtype /Link /Rect [36 36 576 340] /Border [0 0 0] /Dest [4 0 R /Fit] >>",
]
write_pdf(path, objs)
