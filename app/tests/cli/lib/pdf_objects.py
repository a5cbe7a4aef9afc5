"""Writes a PDF from its objects' bodies (object 1 is the catalog) with a correct
cross-reference table; the window scripts' fixtures use it."""


def write_pdf(path, objs):
    parts, offsets, size = [b"%PDF-1.7\n"], [], 9
    for i, body in enumerate(objs, 1):
        offsets.append(size)
        parts.append(b"%d 0 obj\n%s\nendobj\n" % (i, body))
        size += len(parts[-1])
    xref = size
    parts.append(b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1))
    parts.append(b"".join(b"%010d 00000 n \n" % o for o in offsets))
    parts.append(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref))
    open(path, "wb").write(b"".join(parts))
