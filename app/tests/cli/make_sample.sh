#!/usr/bin/env bash
# --make-sample: the report, chapters documents, page-count arguments, the page
# limit and write failures that leave an existing file alone.
set -euo pipefail
exe="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export NORVANE_CACHE_DIR="$work/cache" NORVANE_DATA_DIR="$work/data"
cd "$work"

pages() { pdfinfo "$1" | sed -n 's/^Pages: *//p'; }

# The report.
out="$("$exe" --make-sample r.pdf)" || fail "report: exit $?"
[ "$out" = "wrote r.pdf" ] || fail "report said: $out"
qpdf --check r.pdf >/dev/null || fail "qpdf --check on the report"
[ "$(pages r.pdf)" = 5 ] || fail "report pages: $(pages r.pdf)"
pdfinfo r.pdf | grep -qx "Title: *Riverside Community Garden – Annual Report 2026" || fail "title"
pdfinfo r.pdf | grep -qx "Producer: *Norvane" || fail "producer"
images="$(pdfimages -list r.pdf | tail -n +3 | awk '{print $1, $4, $5, $6, $7, $9}')"
[ "$images" = "$(printf '1 936 480 rgb 3 jpeg\n4 1275 1650 gray 1 jpeg')" ] || fail "images: $images"
[ -z "$(pdftotext -f 4 -l 4 r.pdf - | tr -d '[:space:]')" ] || fail "page 4 has text"
page1="$(pdftotext -f 1 -l 1 r.pdf -)"
for want in "Riverside Community Garden" "best season yet" "555-0142"; do
  grep -qF "$want" <<<"$page1" || fail "page 1 lacks $want"
done
page2="$(pdftotext -f 2 -l 2 r.pdf -)"
for want in '$4,650' "city’s" "New raised beds" "—"; do
  grep -qF "$want" <<<"$page2" || fail "page 2 lacks $want"
done
outline="$(qpdf --json --json-key=outlines r.pdf)"
for want in Highlights Budget "Membership form" "Autumn meeting" Thanks; do
  grep -qF "\"title\": \"$want\"" <<<"$outline" || fail "outline lacks $want"
done
fields="$(qpdf --json --json-key=acroform r.pdf)"
for want in full_name email phone plot agree; do
  grep -qF "\"fullname\": \"$want\"" <<<"$fields" || fail "form lacks $want"
done
[ "$(grep -c '"pageposfrom1": 3' <<<"$fields")" = 5 ] || fail "the five widgets are not all on page 3"

# Chapters documents.
"$exe" --make-sample l.pdf +12 >/dev/null || fail "chapters: exit $?"
[ "$(pages l.pdf)" = 12 ] || fail "chapters pages: $(pages l.pdf)"
[ "$(pdftotext -f 11 -l 11 l.pdf - | head -1)" = "Chapter 2, page 11" ] || fail "page 11 heading"
[ "$(pdftotext -f 10 -l 10 l.pdf - | head -1)" = "Chapter 1, page 10" ] || fail "page 10 heading"
qpdf --check l.pdf >/dev/null || fail "qpdf --check on the chapters"

# What follows the output: a whole number (digits, one "+" before them allowed) is the
# chapters document's page count, 0 included, and more than the chapters limit is
# refused (its sentence, exit 1, the file left alone); any other word is no page count
# and the report is written; words after the page count are not looked at.
# The words after the output (";" between them, EMPTY an empty one) | pages, "report"
# or "refused"
report_title="Riverside Community Garden – Annual Report 2026"
while IFS='|' read -r words want; do
  IFS=';' read -r -a list <<<"$words"
  for k in "${!list[@]}"; do [ "${list[$k]}" != EMPTY ] || list[$k]=""; done
  echo "keep me" > x.pdf
  set +e
  out="$("$exe" --make-sample x.pdf "${list[@]}" 2>"$work/err")"
  rc=$?
  set -e
  err="$(cat "$work/err")"
  case "$want" in
    refused)
      [ $rc -eq 1 ] || fail "'$words': exit $rc"
      [ "$err" = "A chapters document can have at most 100,000 pages; ${list[0]#+} were asked for." ] ||
        fail "'$words' said: $err"
      [ "$(cat x.pdf)" = "keep me" ] || fail "'$words' changed the file" ;;
    report)
      [ $rc -eq 0 ] && [ "$out" = "wrote x.pdf" ] && [ -z "$err" ] || fail "'$words': exit $rc, said $out $err"
      pdfinfo x.pdf | grep -qx "Title: *$report_title" || fail "'$words' did not write the report"
      [ "$(qpdf --show-npages x.pdf)" = 5 ] || fail "'$words': report of $(qpdf --show-npages x.pdf) pages" ;;
    *)
      [ $rc -eq 0 ] && [ "$out" = "wrote x.pdf" ] && [ -z "$err" ] || fail "'$words': exit $rc, said $out $err"
      qpdf --check x.pdf >/dev/null || fail "'$words': qpdf --check"
      [ "$(qpdf --show-npages x.pdf)" = "$want" ] || fail "'$words': $(qpdf --show-npages x.pdf) pages, not $want"
      ! pdfinfo x.pdf 2>/dev/null | grep -qF "$report_title" || fail "'$words' wrote the report" ;;
  esac
done <<'CASES'
0|0
+0|0
3|3
-1|report
-5|report
abc|report
+|report
EMPTY|report
12x|report
 12|report
1.5|report
1e3|report
18446744073709551616|report
5;abc|5
2;--wait-pid=1|2
abc;7|report
100001|refused
+18446744073709551615|refused
CASES
"$exe" --make-sample one.pdf 1 >/dev/null || fail "1 page: exit $?"
[ "$(pages one.pdf)" = 1 ] || fail "1 page: $(pages one.pdf)"

# A path that cannot be written: the system's reason, exit 1.
set +e
err="$("$exe" --make-sample /dev/null/x.pdf 2>&1 >/dev/null)"
rc=$?
set -e
[ $rc -eq 1 ] || fail "unwritable path: exit $rc"
[ "$err" = "/dev/null is a file, not a folder." ] || fail "unwritable said: $err"

# A write that fails halfway leaves the old file and no temporary: a file-size limit
# above what setting PDFium up needs (7.7 MB) and below 40,000 pages (about 28 MB).
mkdir out
echo "old contents" > out/r.pdf
chmod 640 out/r.pdf
set +e
err="$(trap '' XFSZ; ulimit -f 16000; "$exe" --make-sample out/r.pdf 40000 2>&1 >/dev/null)"
rc=$?
set -e
[ $rc -eq 1 ] || fail "failed write: exit $rc"
[ "$err" = "out/r.pdf would be larger than the system allows a file to be." ] || fail "failed write said: $err"
[ "$(cat out/r.pdf)" = "old contents" ] || fail "failed write changed the file"
[ "$(ls -A out)" = "r.pdf" ] || fail "leftovers: $(ls -A out)"
# A successful replace keeps the file's permissions.
"$exe" --make-sample out/r.pdf 2 >/dev/null || fail "replace: exit $?"
[ "$(pages out/r.pdf)" = 2 ] || fail "replace wrote $(pages out/r.pdf) pages"
[ "$(stat -c %a out/r.pdf)" = 640 ] || fail "replace changed the mode to $(stat -c %a out/r.pdf)"
[ "$(ls -A out)" = "r.pdf" ] || fail "leftovers after replace: $(ls -A out)"
