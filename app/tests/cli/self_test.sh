#!/usr/bin/env bash
# --self-test without a display: the group and check lines, the summary, exit status
# 0, a second run that starts from an emptied test folder, and nothing written to the
# data folder the run was started with.
set -euo pipefail
exe="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export NORVANE_CACHE_DIR="$work/cache" NORVANE_DATA_DIR="$work/data"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$work/data"
echo '{"keep": true}' >"$work/data/marker.json"

run() { timeout 240 "$exe" --self-test >"$work/out.txt" 2>"$work/err.txt"; }
run || fail "exit status $?: $(cat "$work/out.txt" "$work/err.txt")"
out="$(cat "$work/out.txt")"

grep -Eq '^Self-test: [0-9]+ passed, 0 failed \([0-9]+\.[0-9] s\)$' <<<"$out" || fail "summary: $(tail -n 1 <<<"$out")"
[ "$(tail -n 1 <<<"$out" | grep -c '^Self-test: ')" = 1 ] || fail "the summary is not the last line"
! grep -q '^  FAIL ' <<<"$out" || fail "failed checks: $(grep '^  FAIL ' <<<"$out")"
for group in "Open and render" "Text and search" "Geometry" "Undo and save" "Password" "Images to PDF and combine" "Reading memory and settings" "Annotate" "Fill & Sign: form fields" "Fill & Sign: saved signatures" "Fill & Sign: placing" "Edit › Redact" "Edit › Text" "Edit › Whiteout and images" "Pages: order rules" "Pages: changes" "Pages: extract and split" "Export: compress" "Export: images" "Export: password" "Export: flatten" "Print" "Recognize Text" "Updates" "Sample report"; do
  grep -qx "$group" <<<"$out" || fail "no group line $group"
done
for check in \
  "Open and render › renders a page with dark text on it" \
  "Open and render › renders a tile of a zoomed page (Dark Pages)" \
  "Text and search › reads page text" \
  "Text and search › every character has a box" \
  "Text and search › search finds a match, case-insensitively" \
  "Text and search › search without matches finds none" \
  "Text and search › copies the selected text" \
  "Geometry › user space ↔ display points round trip on a turned page" \
  "Undo and save › a save whose check fails leaves the original as it was" \
  "Undo and save › no temporary files are left next to it" \
  "Password › saving with a password encrypts (AES-256)" \
  "Password › opening it without the password asks for it" \
  "Images to PDF and combine › combines an image, a PDF and a JPEG in order" \
  "Reading memory and settings › remembers at most 400 files" \
  "Print › prints 2 pages through Print to PDF, and the file reads back" \
  "Pages: order rules › the grid's drop gaps follow the pointer" \
  "Pages: changes › move two pages to the end; rotations travel with them" \
  "Pages: changes › insert a PDF and an image between pages" \
  "Pages: extract and split › split every 2 pages names the parts" \
  "Pages: extract and split › QPDF sees the same page count" \
  "Fill & Sign: form fields › fills a text field, a checkbox and a choice" \
  "Fill & Sign: form fields › a plain reader shows the typed value (drawn without form data)" \
  "Fill & Sign: form fields › fills the engine sample's field: /V, /AP, visible, text intact" \
  "Fill & Sign: saved signatures › kept signatures are PNGs in the data folder, listed newest first" \
  "Fill & Sign: placing › the signature lands where it was placed, 170 pt wide" \
  "Fill & Sign: placing › deleting signatures removes their files and entries" \
  "Sample report › its fields fill, and the saved file keeps the values" \
  "Edit › Redact › the digits aren't anywhere in the file's bytes, even decompressed" \
  "Edit › Whiteout and images › a JPEG is kept as JPEG" \
  "Export: compress › three compressed sizes, smaller than the original" \
  "Export: compress › saves the compressed copy, and it reads back" \
  "Export: images › exports 2 PNGs at 150 ppi (1275×1650)" \
  "Export: images › exports one page as a JPEG named “engine-sample – page 2.jpg”" \
  "Export: password › Protect: the saved file needs the password" \
  "Export: password › password rules" \
  "Export: flatten › flattened copy has no annotations, still shows the highlight and keeps its text" \
  "Export: flatten › a copy never replaces the open document" \
  "Edit › Text › Return replaces the line" \
  "Edit › Text › the saved file reads back with the changed line" \
  "Edit › Text › text outside WinAnsi is refused with a plain message" \
  "Edit › Text › a click on empty space adds new text" \
  "Recognize Text › the scanned page is a picture of text" \
  "Recognize Text › recognized lines map back to user space, without characters Helvetica can't write" \
  "Recognize Text › after recognizing, search finds the words on the scanned page" \
  "Recognize Text › the text layer is invisible (the page looks the same) and undoable" \
  "Recognize Text › a page with text isn't recognized again"; do
  grep -qxF "  ok   $check" <<<"$out" || fail "no ok line for $check"
done
grep -Eqx '  \(recognized in [0-9]+\.[0-9] s\)' <<<"$out" || fail "no recognition time line"
passed="$(sed -n 's/^Self-test: \([0-9]*\) passed.*/\1/p' <<<"$out")"
[ "$passed" = "$(grep -c '^  ok   ' <<<"$out")" ] || fail "the summary counts $passed, the ok lines differ"
# The groups run in their fixed order.
order="$(grep -vE '^(  |Self-test: |alert: )' <<<"$out" | tr '\n' '|')"
[ "$order" = "Open and render|Text and search|Geometry|Undo and save|Password|Images to PDF and combine|Reading memory and settings|Annotate|Fill & Sign: form fields|Fill & Sign: saved signatures|Fill & Sign: placing|Edit › Redact|Edit › Text|Edit › Whiteout and images|Pages: order rules|Pages: changes|Pages: extract and split|Export: compress|Export: images|Export: password|Export: flatten|Print|Recognize Text|Updates|Sample report|" ] \
  || fail "group order: $order"
# "Sample report" runs its checks in their fixed order, all passing.
report="$(sed -n '/^Sample report$/,/^Self-test: /p' <<<"$out" | sed '1d;$d')"
expected_report="$(printf '  ok   Sample report › %s\n' \
  "has five US Letter pages" \
  "has an outline of five entries pointing at pages 1–5" \
  "the form page has five fields" \
  "page 4 is a scan without text" \
  "page 1 has the title and the prose" \
  "page 2 has the budget table" \
  "the title is set" \
  "the fields are listed in /AcroForm" \
  "the engine sees page 1's photo and editable standard-font text" \
  "its fields fill, and the saved file keeps the values")"
[ "$report" = "$expected_report" ] || fail "Sample report lines: $report"
# "Annotate" runs its checks in their fixed order, all passing, and its saved file reads.
annotate="$(sed -n '/^Annotate$/,/^Fill & Sign: form fields$/p' <<<"$out" | sed '1d;$d')"
expected_annotate="$(printf '  ok   Annotate › annotate: %s\n' \
  "page 2 has text to mark" "add every kind" "adding is undoable" "saves" "QPDF reads the saved file" \
  "subtypes" "every annotation has an appearance" "author set" "highlight quad points" \
  "highlight colour and opacity" "colours (/C, FreeText /DA)" "ink list kept" \
  "arrow is a line with an arrow end" "text box and note text" "print flag, /M date, /AP form with /BBox" \
  "PDFium re-reads the annotations" "highlight drawn (yellow over the line)" \
  "text still dark under the highlight" "underline drawn" "pen stroke drawn" "rectangle outline drawn" \
  "arrow head filled" "text box drawn" "note icon drawn" "move" "resize from a corner" \
  "resizing a drawing scales its strokes" "recolour and thickness" "delete" "undo brings it back" \
  "redo removes it again" "undo all" "finds markup already in the PDF" "moves markup already in the PDF" \
  "PDF date" "WinAnsi text")"
[ "$annotate" = "$expected_annotate" ] || fail "Annotate lines: $annotate"
grep -q . <<<"$(pdftotext "$work/cache/SelfTest/annotate.pdf" -)" || fail "pdftotext reads nothing of annotate.pdf"
# "Updates" runs its checks in their fixed order, all passing.
updates="$(sed -n '/^Updates$/,/^Sample report$/p' <<<"$out" | sed '1d;$d')"
expected_updates="$(printf '  ok   Updates › %s\n' \
  "manifest decodes (unknown fields ignored)" \
  "manifest build must be a number" \
  "manifest without signature is refused" \
  "feed url" \
  "semantic version order" \
  "malformed versions are rejected" \
  "a higher version and build is offered" \
  "its url is resolved against the site" \
  "a lower version is not offered" \
  "the same version with a higher build is not offered" \
  "a higher version with a lower build is not offered" \
  "a release for another app is refused" \
  "a release without x64 is refused" \
  "only site-relative zip urls (other hosts refused)" \
  "a release for a newer Linux is refused" \
  "incomplete release information is refused" \
  "Linux version comparison" \
  "the embedded release key is a valid Ed25519 key" \
  "a signed download verifies" \
  "the release key doesn’t accept the test signature" \
  "a changed download is refused (SHA-256)" \
  "a changed download with a matching SHA-256 is refused (signature)" \
  "a short download is refused (size)" \
  "a signature by another key is refused" \
  "the exe comes out of the zip unchanged" \
  "a zip with another file name or more files is refused" \
  "a damaged zip is refused" \
  "this exe’s version resource reads back" \
  "the exe check takes the announced version" \
  "the exe check refuses another build" \
  "a file that isn’t a program is refused" \
  "the User-Agent names the app and Linux")"
[ "$updates" = "$expected_updates" ] || fail "Updates lines: $updates"
# The forced failed save explains itself on standard output.
grep -qF "alert: The document couldn’t be saved: The file wasn’t saved: The check was made to fail (self-test). The original is unchanged." <<<"$out" \
  || fail "no alert line for the forced failed save"

# The run's own data folder is inside the test folder; the one it was given is untouched.
[ "$(ls -A "$work/data")" = "marker.json" ] || fail "data folder touched: $(ls -A "$work/data")"
[ -f "$work/cache/SelfTest/Data/settings.json" ] || fail "the run's settings are not in SelfTest/Data"
qpdf --requires-password "$work/cache/SelfTest/protected.pdf" || fail "protected.pdf opens without a password"

# (That a large photo gets a landscape US Letter page where the locale measures in US units
# is the unit tests' to check: a whole run of the self-test for it cost as much as this one.)

# A second run starts from an emptied test folder; without any recognition language
# it skips recognising and still passes.
touch "$work/cache/SelfTest/left-over.saving"
mkdir -p "$work/no-tessdata"
TESSDATA_PREFIX="$work/no-tessdata" run || fail "second run: exit status $?: $(grep -E '^  FAIL |^Self-test: ' "$work/out.txt") $(cat "$work/err.txt")"
[ ! -e "$work/cache/SelfTest/left-over.saving" ] || fail "the test folder was not emptied"
grep -qxF "  skipped (no OCR language)" "$work/out.txt" || fail "no skip line without a recognition language"
echo ok
