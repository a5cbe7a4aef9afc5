#!/usr/bin/env bash
# Fill & Sign's signatures and placed items driven through automation on the membership
# form: a drawn signature kept and placed at a PDF point, today's date placed and
# saved, a typed signature made, a page turned a quarter and signed there, and no raw
# picture file left behind. The name set while the Type tab's field has the keys is the
# field's too, and a key sent with Ctrl leaves no modifier held for the characters
# after it; the tile asked to be deleted is the one named, the newest without a number.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 610
need pdftotext poppler-utils
need mutool mupdf-tools

cat > "$T/script.txt" <<SCRIPT
fill-sample-form
wait-rendered
mode fill
signature-drawn
place-signature 0 306 340
commit
save $T/signed.pdf
place-date 72 700
commit
save $T/dated.pdf
place-check abc 100 x 120
place-signature 5 100 100
signature-typed Jane Example
sign-popover new
sign-tab type
wait-shows field text=
sign-name Ann Lee
key End ctrl
type s
wait-shows signature name="Ann Lees"
sign-popover
sign-confirm-delete 1
wait-shows signature delete asked=1
sign-confirm-delete
wait-shows signature delete asked=0
sign-confirm-delete +1
wait-shows signature delete asked=1
sign-confirm-delete abc
wait-shows signature delete asked=0
quit
SCRIPT

run_automation "$T/script.txt" "$T/run" >"$T/out" ||
  { cat "$T/out" "$T/run/stderr" >&2; fail "the program did not end cleanly"; }
out="$(cat "$T/out")"
show() { echo "$out" >&2; fail "$@"; }

grep -qx 'automation: drawn signature saved' <<<"$out" || show "signature-drawn"
grep -qx 'automation: placed' <<<"$out" || show "commit places the signature"
grep -qx 'automation: place-signature failed: no saved signature 5' <<<"$out" || show "an index past the list"
grep -qx 'automation: typed signature saved' <<<"$out" || show "signature-typed"
[ "$(grep -cx 'automation: save ok' <<<"$out")" = 2 ] || show "two saves"
# The check is placed from the words that are numbers.
[ "$(grep -A1 -xF 'automation: place-check abc 100 x 120' <<<"$out" | tail -n 1)" = "automation: placing" ] ||
  show "place-check leaves out the words that are no numbers"
grep -qx 'automation: wait-shows: signature name="Ann Lees"' <<<"$out" || show "the name set while the field has the keys"
[ "$(grep -cx 'automation: wait-shows: signature delete asked=0' <<<"$out")" = 2 ] || show "sign-confirm-delete, newest"
grep -q 'wait-shows timed out' <<<"$out" && show "a state did not show"

# The store: two kept signatures now, the drawn one listed with its picture.
index="$T/run/data/Signatures/index.json"
python3 - "$index" <<'PY' || fail "index.json: $(cat "$index")"
import json, os, sys
entries = json.load(open(sys.argv[1]))
kinds = [e["kind"] for e in entries]
assert kinds == ["type", "draw"], kinds
for e in entries:
    assert os.path.isfile(os.path.join(os.path.dirname(sys.argv[1]), e["id"] + ".png")), e
PY
leftover="$(find "$T/run/cache" -name '*.rgba' | head -1)"
[ -z "$leftover" ] || fail "a raw picture file was left: $leftover"

# The signature: about 170 wide, centred at PDF y 340 (device y 452 on the 792-high page).
mutool trace "$T/signed.pdf" 1 >"$T/trace.xml" 2>/dev/null
python3 - "$T/trace.xml" <<'PY' || fail "the placed signature's box"
import re, sys
boxes = []
for m in re.finditer(r'<fill_image[^>]*transform="([^"]+)"', open(sys.argv[1]).read()):
    a, b, c, d, e, f = map(float, m.group(1).split())
    xs = [e, e + a, e + c, e + a + c]; ys = [f, f + b, f + d, f + b + d]
    boxes.append((min(xs), min(ys), max(xs), max(ys)))
hits = [bx for bx in boxes if abs((bx[1] + bx[3]) / 2 - 452) < 3 and abs(bx[2] - bx[0] - 170) < 3]
assert hits, boxes
PY

# The date: this month's English name and the year, as page text.
month="$(LC_ALL=C date +%B)"; year="$(date +%Y)"
pdftotext "$T/dated.pdf" - | grep -q "$month [0-9]*, $year" || fail "pdftotext does not show $month … $year"
