# What the window scripts share; each sources it right after `set -euo pipefail`:
#   . "$(dirname "$0")/lib/window_test.sh" PROGRAM FIRST_DISPLAY
# It sets prog and T (a temporary folder, removed at exit) and gives fail, need,
# in_display, run_automation, tiny_pdf and text_pdf.
prog="$1"
# NORVANE_TEST_DISPLAY_OFFSET moves every number, for two test runs on one machine.
first_display=$(( $2 + ${NORVANE_TEST_DISPLAY_OFFSET:-0} ))
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

need() {  # need TOOL [PACKAGE]: stops the script when TOOL is not installed
  command -v "$1" >/dev/null || fail "$1 is missing (${2:+$2; }scripts/install-deps installs it)"
}
need xvfb-run

# in_display WxH COMMAND...: runs COMMAND under a virtual display of its own. The window
# scripts run side by side, so each starts at its own display number: with -a alone, two
# scripts can pick the same free number at once and one window lands on the other's
# display. The time limit only ends a hung window: a loaded machine may take minutes. A
# script whose runs repeat many cases sets display_limit higher (in seconds).
in_display() {
  local size="$1"; shift
  timeout "${display_limit:-280}" xvfb-run -n "$first_display" -a -s "-screen 0 ${size}x24" "$@"
}

# run_automation SCRIPT DIR [FILE...]: the program's standard output when it runs the
# automation SCRIPT on a 1920×1080 display (on the files given), with its cache and data
# folders in DIR and its standard error in DIR/stderr.
run_automation() {
  local script="$1" dir="$2"; shift 2
  mkdir -p "$dir"
  NORVANE_AUTOMATION="$script" NORVANE_CACHE_DIR="$dir/cache" NORVANE_DATA_DIR="$dir/data" \
    in_display 1920x1080 "$prog" "$@" 2>"$dir/stderr"
}

# tiny_pdf PATH PAGES: a PDF of PAGES empty 200×200 pages with a correct cross-reference
# table.
tiny_pdf() {
  PYTHONPATH="$(dirname "${BASH_SOURCE[0]}")" python3 - "$1" "$2" <<'PY'
import sys
from pdf_objects import write_pdf
n = int(sys.argv[2])
objs = ["<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % (3 + i) for i in range(n)), n)]
objs += ["<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"] * n
write_pdf(sys.argv[1], [o.encode() for o in objs])
PY
}

# text_pdf PATH FONT TEXT [Y]: a one-page US Letter PDF showing TEXT at 14 points in the
# Type1 font FONT (not embedded, WinAnsi) from (72, Y), Y 600 unless given, with a
# correct cross-reference table.
text_pdf() {
  PYTHONPATH="$(dirname "${BASH_SOURCE[0]}")" python3 - "$1" "$2" "$3" "${4:-600}" <<'PY'
import sys
from pdf_objects import write_pdf
text = sys.argv[3].replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)").encode("cp1252")
content = b"BT /F1 14 Tf 72 %d Td (%s) Tj ET" % (int(sys.argv[4]), text)
objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /%s /Encoding /WinAnsiEncoding >>" % sys.argv[2].encode(),
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)]
write_pdf(sys.argv[1], objs)
PY
}
