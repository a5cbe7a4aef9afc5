# What the window scripts share; each sources it right after `set -euo pipefail`:
#   . "$(dirname "$0")/lib/window_test.sh" PROGRAM FIRST_DISPLAY
# It sets prog and T (a temporary folder, removed at exit) and gives fail, need,
# waiting, in_display, run_automation, tiny_pdf and text_pdf.
prog="$1"
# NORVANE_TEST_DISPLAY_OFFSET moves every number, for two test runs on one machine.
first_display=$(( $2 + ${NORVANE_TEST_DISPLAY_OFFSET:-0} ))
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

need() {  # need TOOL [PACKAGE]: stops the script when TOOL is not installed
  command -v "$1" >/dev/null || fail "$1 is missing (${2:+$2; }scripts/install-deps installs it)"
}
need Xvfb xvfb
need xauth
need mcookie util-linux
need setsid util-linux

# A script that drives a window under in_display says what it waits for with `waiting`
# (from lib/waiting.sh, which it sources through NORVANE_TEST_LIB); when the run is cut
# by its limit, in_display reports the last thing said.
NORVANE_TEST_LIB="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export NORVANE_TEST_LIB NORVANE_TEST_WAITING="$T/waiting"
. "$NORVANE_TEST_LIB/waiting.sh"
# The script's own time limit (CTest's, handed over as NORVANE_TEST_LIMIT): each display
# run ends a minute before it, so that a run cut short says so instead of the whole script
# being stopped without a word.
export NORVANE_TEST_DEADLINE=$(( EPOCHSECONDS + ${NORVANE_TEST_LIMIT:-300} ))

# in_display WxH COMMAND...: runs COMMAND under a virtual display of its own (lib/x_display.sh).
# The window scripts run side by side, so each starts at its own display number: starting
# from the same one, two scripts could pick the same free number at once.
# The time limit only ends a hung window: a busy machine may take many minutes, and each
# wait inside a run has a limit of its own. It is display_limit (in seconds, 600 unless
# the script sets it), and never past the script's own limit. A run that reaches it is
# reported on standard error (the command, what it last said it was waiting for and what
# was still running), then ended, with status 124.
in_display() {
  local size="$1"; shift
  local limit="${display_limit:-600}" left=$((NORVANE_TEST_DEADLINE - EPOCHSECONDS - 60))
  [ "$left" -ge "$limit" ] || limit=$((left > 10 ? left : 10))
  : >"$NORVANE_TEST_WAITING"
  # A session of its own, so that the run can be ended whole: the display, the program
  # and whatever drives it. Standard input stays the caller's.
  local start=$EPOCHSECONDS run status=0 since what
  setsid -w bash "$NORVANE_TEST_LIB/x_display.sh" "$first_display" "$size" "$@" <&0 &
  run=$!
  while kill -0 "$run" 2>/dev/null; do
    if [ $((EPOCHSECONDS - start)) -ge "$limit" ]; then
      {
        echo "cut by its limit of $limit s: the display run of: $*"
        if read -r since what <"$NORVANE_TEST_WAITING" && [ -n "$what" ]; then
          echo "  waiting for $what (for the last $((EPOCHSECONDS - since)) s)"
        else
          echo "  it had not said what it was waiting for"
        fi
        echo "  still running (seconds since start, what it waits in, command):"
        ps -o etimes=,wchan:22=,args= --sid "$run" | cut -c1-300 | sed 's/^ */    /'
      } >&2
      kill -TERM -- "-$run" 2>/dev/null || true
      for _ in $(seq 100); do kill -0 "$run" 2>/dev/null || break; sleep 0.2; done
      kill -KILL -- "-$run" 2>/dev/null || true
      wait "$run" 2>/dev/null || true
      return 124
    fi
    sleep 0.2
  done
  wait "$run" || status=$?
  return "$status"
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
