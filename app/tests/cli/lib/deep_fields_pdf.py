# deep_fields_pdf.py PATH [DEPTH]: a one-page PDF whose form fields form a chain DEPTH
# fields deep where every field lists the next one twice among its kids. The widget at
# the end is reached along 2^(DEPTH-1) paths, and drawing the page's form keeps PDFium
# busy for good (at depth 40; about two seconds at depth 16).
import sys

path = sys.argv[1]
depth = int(sys.argv[2]) if len(sys.argv) > 2 else 40
first = 4
objs = ["<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [%d 0 R] >> >>" % first,
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [%d 0 R] >>" % (first + depth - 1)]
for i in range(depth):
    me = first + i
    parent = "/Parent %d 0 R " % (me - 1) if i else ""
    if i < depth - 1:
        objs.append("<< /T (f%d) %s/Kids [%d 0 R %d 0 R] >>" % (i, parent, me + 1, me + 1))
    else:
        objs.append("<< /T (f%d) %s/FT /Tx /V (deep) /Type /Annot /Subtype /Widget /Rect [10 10 190 40] /P 3 0 R >>"
                    % (i, parent))
out, offsets = b"%PDF-1.7\n", []
for i, body in enumerate(objs, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n%s\nendobj\n" % (i, body.encode())
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(path, "wb").write(out)
