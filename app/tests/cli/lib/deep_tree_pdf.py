"""deep_tree_pdf.py KIND PATH [N]: writes a PDF whose own structure is out of proportion
to what it shows, of one of these kinds:
  deep      a page tree N levels deep (100,000 by default): each /Pages node has one
            kid, the last a page that shows a red square
  cycle     a page tree whose nodes' /Parent entries loop (each node names the next
            one down as its parent), over one page
  names     one page and an outline of 5,000 entries, each naming a destination that
            is missing from the /Dests name tree of N names (1,000,000 by default), a
            balanced tree of nodes of 100 with /Limits
  flatnames the same with the N names in one flat /Names array at the tree's root
"""
import sys

from pdf_objects import write_pdf

kind, path = sys.argv[1], sys.argv[2]
square = b"1 0 0 rg 72 600 200 100 re f\n"
content = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(square), square)
outline_entries = 5000


def page(parent, extra=b""):
    return b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents 3 0 R %s>>" % (parent, extra)


if kind in ("deep", "cycle"):
    # Object 2 is the root, 4 .. 4+n-2 the nodes below it, each the only kid of the one
    # above; the page (the last object) is the only kid of the deepest node.
    n = int(sys.argv[3]) if len(sys.argv) > 3 else (100000 if kind == "deep" else 3)
    nodes = list(range(4, 4 + n - 1))
    chain = [2] + nodes
    leaf = 4 + n - 1
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", None, content]
    objs += [None] * (n - 1) + [None]
    for i, me in enumerate(chain):
        kid = chain[i + 1] if i + 1 < len(chain) else leaf
        if kind == "cycle":
            # Each node's parent is its kid, and the deepest node's the root: the chain
            # of parents from any node comes back to it.
            parent = b" /Parent %d 0 R" % kid if i + 1 < len(chain) else b" /Parent 2 0 R"
        else:
            parent = b" /Parent %d 0 R" % chain[i - 1] if i else b""
        objs[me - 1] = b"<< /Type /Pages /Kids [%d 0 R] /Count 1%s >>" % (kid, parent)
    objs[leaf - 1] = page(chain[-1])
    write_pdf(path, objs)
elif kind in ("names", "flatnames"):
    n = int(sys.argv[3]) if len(sys.argv) > 3 else 1000000
    # Names n0000000 .. present; the outline asks for m0000000 .., which sort among
    # them (after every "l", before every "n") yet none is there. A balanced tree's
    # reader finds that at once; a flat one, read from the start, compares each.
    name = lambda i: b"n%07d" % i
    objs = [None, b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>", content, page(2), None, None]
    outline_first = 7
    outlines = 5
    objs[outlines - 1] = b"<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count %d >>" % (
        outline_first, outline_first + outline_entries - 1, outline_entries)
    for i in range(outline_entries):
        me = outline_first + i
        links = b""
        if i:
            links += b" /Prev %d 0 R" % (me - 1)
        if i + 1 < outline_entries:
            links += b" /Next %d 0 R" % (me + 1)
        objs.append(b"<< /Title (Entry %d) /Parent %d 0 R /Dest (n%07dx)%s >>" % (i + 1, outlines, i * (n // outline_entries), links))
    dest = b"[4 0 R /XYZ 0 792 0]"
    if kind == "flatnames":
        objs[6 - 1] = b"<< /Names [" + b" ".join(b"(%s) %s" % (name(i), dest) for i in range(n)) + b"] >>"
    else:
        # Leaves of 100 names, then levels of 100 kids, to one root.
        level = []
        for start in range(0, n, 100):
            names = range(start, min(n, start + 100))
            objs.append(b"<< /Limits [(%s) (%s)] /Names [%s] >>" % (
                name(names[0]), name(names[-1]), b" ".join(b"(%s) %s" % (name(i), dest) for i in names)))
            level.append((len(objs), name(names[0]), name(names[-1])))
        while len(level) > 100:
            up = []
            for start in range(0, len(level), 100):
                kids = level[start:start + 100]
                objs.append(b"<< /Limits [(%s) (%s)] /Kids [%s] >>" % (
                    kids[0][1], kids[-1][2], b" ".join(b"%d 0 R" % k[0] for k in kids)))
                up.append((len(objs), kids[0][1], kids[-1][2]))
            level = up
        objs[6 - 1] = b"<< /Kids [%s] >>" % b" ".join(b"%d 0 R" % k[0] for k in level)
    objs[0] = b"<< /Type /Catalog /Pages 2 0 R /Outlines %d 0 R /Names << /Dests 6 0 R >> >>" % outlines
    write_pdf(path, objs)
else:
    sys.exit("unknown kind " + kind)
