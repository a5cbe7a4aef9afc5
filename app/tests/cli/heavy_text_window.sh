#!/usr/bin/env bash
# Pages drawn in the drawing process read their text there: words over a form of 6,000
# fills (heavy by the content measure), words beside a chain of 40 forms (deeper than the
# measure follows, so drawn only there), words on a light page, and words beside a chain
# of 41 forms (one more than the engine draws, which the page's banner says). Each page's
# text is printed, and a search finds the word on all four.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 940
PYTHONPATH="$(dirname "$0")/lib" python3 - "$T/heavy.pdf" <<'PY'
import sys
from pdf_objects import write_pdf


def stream(dict_body, data):
    return b"<< %s /Length %d >>\nstream\n%s\nendstream" % (dict_body, len(data), data)


def page(resources, contents):
    return (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R /Resources << %s "
            b"/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>" % (contents, resources))


def words(text):
    return b"BT /F1 24 Tf 72 700 Td (" + text + b") Tj ET"


fills = b"\n".join(b"%d %d 10 4 re f" % ((i % 50) * 12, (i // 50) * 6) for i in range(6000))

def chain(first, depth):
    out = []
    for level in range(depth):
        last = level == depth - 1
        body = b"0 0 1 rg 100 100 50 50 re f" if last else b"/X Do"
        res = b"" if last else b"/Resources << /XObject << /X %d 0 R >> >>" % (first + level + 1)
        out.append(stream(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] " + res, body))
    return out


objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R 10 0 R] /Count 4 >>",
        page(b"/XObject << /X 9 0 R >>", 4), stream(b"", b"q 0.8 0.9 0.8 rg /X Do Q " + words(b"Auflage garden")),
        page(b"/XObject << /X 53 0 R >>", 6), stream(b"", b"/X Do " + words(b"A deep garden")),
        page(b"", 8), stream(b"", words(b"A light garden")),
        stream(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792]", fills),
        page(b"/XObject << /X 12 0 R >>", 11), stream(b"", b"/X Do " + words(b"A deeper garden"))]
objs += chain(12, 41) + chain(53, 40)
write_pdf(sys.argv[1], objs)
PY
{
  echo "open $T/heavy.pdf"; echo wait-rendered
  for page in 1 2 3 4; do echo "print-text $page"; done
  echo "search garden"; echo wait-search; echo print-state
  echo "page 4"; echo "wait-shows banner nested: Some of this page is nested too deeply to be drawn."; echo quit
} >"$T/script.txt"
run_automation "$T/script.txt" "$T/run" >"$T/out" ||
  { cat "$T/out" "$T/run/stderr" >&2; fail "the program did not end cleanly"; }
out="$(cat "$T/out")"
expect() {  # expect <line>: the output holds it whole
  grep -qxF -- "$1" <<<"$out" || { echo "$out" >&2; fail "no line '$1'"; }
}
expect "text 1: Auflage garden"
expect "text 2: A deep garden"
expect "text 3: A light garden"
expect "text 4: A deeper garden"
grep -q '^tab 0\* heavy\.pdf mode=View page=1/4 .* matches=4 ' <<<"$out" || { echo "$out" >&2; fail "not four matches"; }
expect "automation: wait-shows: banner nested: Some of this page is nested too deeply to be drawn."
echo ok
