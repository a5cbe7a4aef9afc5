#!/usr/bin/env bash
# Fill & Sign driven through automation on the membership form: the fields listed,
# filled by name (a second "yes" changes nothing), an unknown option refused, a text
# field typed into with Tab moving on, and the saved file read by other readers. In Fill
# & Sign, "tool" and "text-size" are the mode's own: two texts placed at the small and
# the large size keep them, and Annotate's remembered text size is not touched.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 230
need pdftotext poppler-utils
need qpdf
need pdftoppm poppler-utils
need mutool mupdf-tools

cat > "$T/script.txt" <<SCRIPT
fill-sample-form
wait-rendered
mode fill
print-fields
fill-field full_name Jane Example
fill-field agree yes
print-state
fill-field agree yes
print-state
fill-field plot Mars
fill-field plot Greenhouse
edit-field email
type x@y.z
key Tab
print-fields
save $T/filled.pdf
tool text
text-size s
click 100 520 1
wait-shows field text=""
type Small
commit
text-size l
click 100 480 1
wait-shows field text=""
type Large
commit
save $T/texts.pdf
quit
SCRIPT

run_automation "$T/script.txt" "$T/run" >"$T/out" ||
  { cat "$T/out" "$T/run/stderr" >&2; fail "the program did not end cleanly"; }
out="$(cat "$T/out")"
show() { echo "$out" >&2; fail "$@"; }

fields="$(grep -E '^field ' "$T/out" || true)"
[ "$(printf '%s\n' "$fields" | grep -c .)" -eq 10 ] || show "two lists of five fields expected"
[ "$(printf '%s\n' "$fields" | sed -n 1p)" = 'field p1 full_name text value="" checked=false options=[] rect=[190.0, 619.0, 540.0, 641.0] size=11' ] ||
  show "first field line"
grep -qx 'automation: filled full_name' <<<"$out" || show "full_name not filled"
[ "$(grep -cx 'automation: filled agree' <<<"$out")" = 1 ] || show "agree filled once"
grep -qx 'automation: agree already on' <<<"$out" || show "the second yes is no fill"
grep -qx 'automation: fill-field failed: plot has no option Mars' <<<"$out" || show "an unknown option is refused"
# The second "yes" leaves the edit version (and so the undo history) alone.
states="$(grep -E '^tab 0\* ' "$T/out")"
rev1="$(sed -n 1p <<<"$states" | sed -E 's/.* rev=([0-9]+)$/\1/')"
rev2="$(sed -n 2p <<<"$states" | sed -E 's/.* rev=([0-9]+)$/\1/')"
[ "$rev1" = "$rev2" ] || show "the second yes changed the document ($rev1 → $rev2)"
[[ "$(sed -n 1p <<<"$states")" == *'dirty=true undo=Some("Fill Form")'* ]] || show "the fill is one undo step"
grep -qx 'automation: editing email' <<<"$out" || show "edit-field email"
grep -qE '^field p1 email text value="x@y.z" ' <<<"$out" || show "the typed email was written on Tab"
grep -qx 'editing p1 annot 2 text=""' <<<"$out" || show "Tab moves on to phone"
[ "$(grep -cx 'automation: save ok' <<<"$out")" = 2 ] || show "two saves"
grep -qx 'automation: tool Text' <<<"$out" || show "tool text is Fill & Sign's Text tool"
! grep -rqs 'annotate.text_size' "$T/run/data" || fail "Annotate's text size was remembered"
# Each text at its size: the glyphs' text matrices scale them 10 and 20.
mutool trace "$T/texts.pdf" 1 >"$T/texts.xml" 2>/dev/null || fail "mutool trace"
python3 - "$T/texts.xml" <<'PY' || fail "the texts' sizes"
import re, sys
sizes = {}
for m in re.finditer(r'<span[^>]*trm="([^"]+)"[^>]*>(.*?)</span>', open(sys.argv[1]).read(), re.S):
    text = "".join(re.findall(r'unicode="([^"]*)"', m.group(2)))
    sizes[text] = float(m.group(1).split()[0])
assert sizes.get("Small") == 10 and sizes.get("Large") == 20, sizes
PY

# Other readers see the values.
pdftotext "$T/filled.pdf" - | grep -q 'Jane Example' || fail "pdftotext does not show the typed name"
pdftotext "$T/filled.pdf" - | grep -q 'Greenhouse' || fail "pdftotext does not show the chosen plot"
qpdf --json "$T/filled.pdf" >"$T/filled.json"
python3 - "$T/filled.json" <<'PY' || fail "qpdf does not see the values with their appearances"
import json, sys
objects = json.load(open(sys.argv[1]))["qpdf"][1]
def field(name):
    for key, obj in objects.items():
        v = obj.get("value") if isinstance(obj, dict) else None
        if isinstance(v, dict) and v.get("/T") == "u:" + name:
            return v
    sys.exit("no field " + name)
for name, value in (("full_name", "u:Jane Example"), ("email", "u:x@y.z"), ("agree", "/On"), ("plot", "u:Greenhouse")):
    f = field(name)
    if f.get("/V") != value or "/AP" not in f:
        sys.exit("%s: %r" % (name, f))
if field("agree").get("/AS") != "/On":
    sys.exit("agree is not drawn on")
PY
# A third reader draws them: dark pixels (below 128 of 255 grey) at 144 pixels per inch
# in the typed name's line and in the check box.
dark_in() {  # dark_in X Y W H: in pixels of the page at 144 ppi, from its top-left
  pdftoppm -r 144 -f 1 -l 1 -gray -singlefile -x "$1" -y "$2" -W "$3" -H "$4" "$T/filled.pdf" "$T/crop"
  python3 - "$T/crop.pgm" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
parts = data.split(b"\n", 3)  # magic, size, depth, pixels
print(sum(1 for b in parts[3] if b < 128))
PY
}
[ "$(dark_in 386 308 688 32)" -ge 41 ] || fail "pdftoppm shows no typed name"
[ "$(dark_in 146 714 28 28)" -ge 21 ] || fail "pdftoppm shows no check mark"
echo ok
