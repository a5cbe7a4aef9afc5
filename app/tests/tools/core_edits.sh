#!/usr/bin/env bash
# The core's test driver on small files: text in a standard font on two pages, a
# batch that fails whole, a JPEG embedded unchanged, RGBA with and without a
# soft mask, and a stale image index. Checked with qpdf and poppler's tools.
set -euo pipefail
exe="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export NORVANE_CACHE_DIR="$work/cache" NORVANE_DATA_DIR="$work/data"
cd "$work"

# A two-page file: written by hand, its cross-reference table rebuilt by qpdf.
page() { printf '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %s 0 R /Resources << /Font << /F1 7 0 R >> >> >>' "$1"; }
{
  printf '%%PDF-1.4\n'
  printf '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n'
  printf '2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n'
  printf '3 0 obj %s endobj\n' "$(page 5)"
  printf '4 0 obj %s endobj\n' "$(page 6)"
  printf '5 0 obj << /Length 41 >> stream\nBT /F1 12 Tf 72 720 Td (First) Tj ET\nendstream endobj\n'
  printf '6 0 obj << /Length 42 >> stream\nBT /F1 12 Tf 72 720 Td (Second) Tj ET\nendstream endobj\n'
  printf '7 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> endobj\n'
  printf 'trailer << /Root 1 0 R /Size 8 >>\n%%%%EOF\n'
} > raw.pdf
qpdf raw.pdf in.pdf 2>/dev/null || [ $? = 3 ] || fail "fixture"
qpdf --check in.pdf >/dev/null || fail "fixture does not check"

# apply NAME REQUEST: runs the driver; its answer goes to NAME.out, the file to NAME.pdf.
apply() {
  printf '%s' "$2" > "$1.json"
  set +e
  "$exe" apply in.pdf "$1.json" "$1.pdf" > "$1.out"
  status=$?
  set -e
}

# Text on two pages, turned and stretched to a width.
apply text '{"ops": [{"op": "add_texts", "texts": [
  {"page": 1, "x": 100, "y": 200, "size": 14, "text": "Hello (World) €5", "font": "Helvetica-Bold", "rotation": 90, "width": 150},
  {"page": 0, "x": 100, "y": 200, "size": 14, "text": "Hello (World) €5", "font": "Helvetica-Bold", "rotation": 90, "width": 150}]}]}'
[ "$status" = 0 ] || fail "text: exit $status: $(cat text.out)"
grep -qF '"results":[{"added":2}]' text.out || fail "text reply: $(cat text.out)"
qpdf --check text.pdf >/dev/null || fail "text: qpdf --check"
for p in 1 2; do
  pdftotext -f $p -l $p text.pdf - | grep -qF 'Hello (World) €5' || fail "text: page $p lacks the text"
  fonts="$(pdffonts -f $p -l $p text.pdf | tail -n +3)"
  [ "$(grep -c '^Helvetica-Bold ' <<<"$fonts")" = 1 ] || fail "text: page $p fonts: $fonts"
  grep '^Helvetica-Bold ' <<<"$fonts" | grep -qE 'Type 1 +WinAnsi +no' || fail "text: font is embedded: $fonts"
done
qpdf --stream-data=uncompress --object-streams=disable text.pdf text.plain.pdf
[ "$(LC_ALL=C grep -acE '/NorvaHelveticaBold 14 Tf 0.0000 0.0000 0.0000 rg 0 Tr 0 1 -1 0 100 200 Tm 16.8 TL [0-9.]+ Tz \(Hello \(World\) .5\) Tj ET Q' text.plain.pdf)" = 2 ] ||
  fail "text: the turned text blocks"
[ "$(grep -ac '/BaseFont /Helvetica-Bold' text.plain.pdf)" = 2 ] || fail "text: one font object per page"

# A bad font on the later page fails the whole batch: no file.
apply badfont '{"ops": [{"op": "add_texts", "texts": [
  {"page": 0, "x": 10, "y": 10, "size": 12, "text": "fine"},
  {"page": 1, "x": 10, "y": 10, "size": 12, "text": "bad", "font": "Arial"}]}]}'
[ "$status" = 1 ] || fail "bad font: exit $status"
[ "$(cat badfont.out)" = '{"field":"font","message":"“Arial” isn’t one of the standard fonts."}' ] || fail "bad font: $(cat badfont.out)"
[ ! -e badfont.pdf ] || fail "bad font: a file was written"

# A JPEG is embedded byte for byte.
base64 -d > photo.jpg <<'B64'
/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHRofHh0a
HBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/2wBDAQkJCQwLDBgNDRgyIRwhMjIyMjIy
MjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjL/wAARCAAIABADASIA
AhEBAxEB/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAwQFBgcICQoL/8QAtRAAAgEDAwIEAwUFBAQA
AAF9AQIDAAQRBRIhMUEGE1FhByJxFDKBkaEII0KxwRVS0fAkM2JyggkKFhcYGRolJicoKSo0NTY3
ODk6Q0RFRkdISUpTVFVWV1hZWmNkZWZnaGlqc3R1dnd4eXqDhIWGh4iJipKTlJWWl5iZmqKjpKWm
p6ipqrKztLW2t7i5usLDxMXGx8jJytLT1NXW19jZ2uHi4+Tl5ufo6erx8vP09fb3+Pn6/8QAHwEA
AwEBAQEBAQEBAQAAAAAAAAECAwQFBgcICQoL/8QAtREAAgECBAQDBAcFBAQAAQJ3AAECAxEEBSEx
BhJBUQdhcRMiMoEIFEKRobHBCSMzUvAVYnLRChYkNOEl8RcYGRomJygpKjU2Nzg5OkNERUZHSElK
U1RVVldYWVpjZGVmZ2hpanN0dXZ3eHl6goOEhYaHiImKkpOUlZaXmJmaoqOkpaanqKmqsrO0tba3
uLm6wsPExcbHyMnK0tPU1dbX2Nna4uPk5ebn6Onq8vP09fb3+Pn6/9oADAMBAAIRAxEAPwDAsPA3
T91+ldNYeBun7r9KKK58XmOI7nBw/m2K094//9k=
B64
apply jpeg "{\"ops\": [{\"op\": \"add_image\", \"page\": 0, \"matrix\": [200, 0, 0, 100, 50, 60], \"image\": {\"path\": \"$work/photo.jpg\", \"format\": \"jpeg\"}}]}"
[ "$status" = 0 ] || fail "jpeg: exit $status: $(cat jpeg.out)"
qpdf --check jpeg.pdf >/dev/null || fail "jpeg: qpdf --check"
pdfimages -j jpeg.pdf got
cmp -s got-000.jpg photo.jpg || fail "jpeg: the embedded bytes differ"

# RGBA: 2 × 2 pixels, one of them not quite opaque, gets a soft mask; one byte short is refused.
printf '\xff\x00\x00\xff\x00\xff\x00\xff\x00\x00\xff\xfe\xff\xff\xff\xff' > four.rgba
head -c 15 four.rgba > short.rgba
apply rgba "{\"ops\": [{\"op\": \"add_image\", \"page\": 1, \"matrix\": [20, 0, 0, 20, 10, 10], \"image\": {\"path\": \"$work/four.rgba\", \"format\": \"rgba\", \"width\": 2, \"height\": 2}}]}"
[ "$status" = 0 ] || fail "rgba: exit $status: $(cat rgba.out)"
qpdf --check rgba.pdf >/dev/null || fail "rgba: qpdf --check"
list="$(pdfimages -list rgba.pdf | tail -n +3 | awk '{print $1, $3, $4, $5, $6}')"
[ "$list" = "$(printf '2 image 2 2 rgb\n2 smask 2 2 gray')" ] || fail "rgba: images: $list"
apply short "{\"ops\": [{\"op\": \"add_image\", \"page\": 1, \"matrix\": [20, 0, 0, 20, 10, 10], \"image\": {\"path\": \"$work/short.rgba\", \"format\": \"rgba\", \"width\": 2, \"height\": 2}}]}"
[ "$status" = 1 ] || fail "short rgba: exit $status"
[ "$(cat short.out)" = '{"field":"image","message":"The image couldn’t be read."}' ] || fail "short rgba: $(cat short.out)"
[ ! -e short.pdf ] || fail "short rgba: a file was written"

# The placed JPEG is operation 9 of page 1; after one move that index is stale.
cp jpeg.pdf in.pdf
move() { printf '{"op": "move_image", "page": 0, "op_index": %s, "matrix": [100, 0, 0, 50, 300, 400]}' "$1"; }
apply moved "{\"ops\": [$(move 9)]}"
[ "$status" = 0 ] || fail "move: exit $status: $(cat moved.out)"
grep -qF '"results":[{"moved":1}]' moved.out || fail "move reply: $(cat moved.out)"
qpdf --check moved.pdf >/dev/null || fail "move: qpdf --check"
apply stale "{\"ops\": [$(move 9), $(move 9)]}"
[ "$status" = 1 ] || fail "stale move: exit $status"
[ "$(cat stale.out)" = '{"field":"no_image","message":"That image isn’t on the page any more."}' ] || fail "stale: $(cat stale.out)"
[ ! -e stale.pdf ] || fail "stale move: a file was written"

# A request that does not read.
apply nonsense '{"ops": [{"op": "add_rects"}]}'
[ "$status" = 1 ] || fail "bad request: exit $status"
grep -qF '"message":"Bad engine request: missing field `page`"' nonsense.out || fail "bad request: $(cat nonsense.out)"

# The output is written next to its place and renamed over it: a failed batch leaves no
# temporary file, and an existing output stays as it was.
cp text.pdf kept.pdf
apply kept '{"ops": [{"op": "add_text", "page": 5, "x": 1, "y": 1, "size": 9, "text": "x"}]}'
[ "$status" = 1 ] || fail "kept: exit $status"
cmp -s kept.pdf text.pdf || fail "kept: the existing output changed"
leftovers="$(find . -maxdepth 1 -name '.*.pdf.*')"
[ -z "$leftovers" ] || fail "temporary files left: $leftovers"
echo ok
