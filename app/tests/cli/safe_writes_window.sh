#!/usr/bin/env bash
# Writes that must not replace what they find: a save through a symbolic link reaches the
# file it names and the link stays; a named pipe (or device) as the target is refused
# and stays what it was, from the window and from --make-sample; "Print to PDF" onto an
# open document is refused; a hard link to an open file opens as that file's tab, and
# its work saves to the file; and what saves killed on their way left (a hidden temporary
# file beside the document, a backup cut short) is gone after the next save there.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 430
need pdfinfo poppler-utils

mkdir -p "$T/real" "$T/docs" "$T/run/data/Backups"
tiny_pdf "$T/real/a.pdf" 2
tiny_pdf "$T/b.pdf" 1
ln -s ../real/a.pdf "$T/docs/a.pdf"
ln "$T/b.pdf" "$T/b-hard.pdf"
mkfifo "$T/pipe.pdf"
inode_before="$(stat -c %i "$T/real/a.pdf")"
# What a killed save of a process that has ended left behind, and one of a process that
# is still running (the first one never ends), which stays.
dead="$(sh -c 'echo $$')"
head -c 300000 /dev/zero > "$T/real/.a.pdf.$dead.saving"
head -c 300000 /dev/zero > "$T/real/.a.pdf.1.saving"
head -c 100 /dev/zero > "$T/run/data/Backups/.2026-01-01-00-00-00 $dead-a.pdf.$dead.saving"

cat > "$T/script.txt" <<SCRIPT
open $T/docs/a.pdf
wait-rendered
save $T/docs/a.pdf
save $T/pipe.pdf
open $T/b.pdf
wait-rendered
print-to $T/real/a.pdf
print-to $T/docs/a.pdf
close-dialogs
open $T/b-hard.pdf
print-state
mode pages
select-pages 1
rotate-pages right
key ctrl S
print-state
quit
SCRIPT
out="$(run_automation "$T/script.txt" "$T/run")" || fail "the program failed: $(cat "$T/run/stderr")"
expect() {  # expect <fixed text>: a whole line of the output
  grep -qxF -- "$1" <<<"$out" || fail "no line '$1' in:
$out"
}
expect "automation: save ok"
expect "automation: save failed"
refused="Choose another name: the printed file can’t replace an open document."
expect "automation: print-to failed: $refused"
[ "$(grep -cxF "automation: print-to failed: $refused" <<<"$out")" = 2 ] || fail "both prints refused: $out"
# The hard link is the open b.pdf: no third tab, and the turn is saved into b.pdf.
[ "$(grep -c '^tab ' <<<"$out")" = 4 ] && grep -qE '^tab 1\* b\.pdf .* dirty=false undo=Some\("Rotate Right"\) ' <<<"$out" ||
  fail "the hard link's tabs: $out"
[ "$(pdfinfo "$T/b.pdf" | awk '/^Page rot:/ {print $3}')" = 90 ] || fail "the turn was not saved: $(pdfinfo "$T/b.pdf")"

# The link stays and names the saved file, which is a new file (one rename) of 2 pages.
[ -L "$T/docs/a.pdf" ] && [ "$(readlink "$T/docs/a.pdf")" = ../real/a.pdf ] || fail "the link is gone: $(ls -l "$T/docs")"
[ "$(stat -c %i "$T/real/a.pdf")" != "$inode_before" ] || fail "the file behind the link was not saved"
[ "$(pdfinfo "$T/real/a.pdf" | awk '/^Pages:/ {print $2}')" = 2 ] || fail "pdfinfo: $(pdfinfo "$T/real/a.pdf")"
[ -p "$T/pipe.pdf" ] || fail "the named pipe was replaced: $(ls -l "$T/pipe.pdf")"
# Only the running process's leftover stays; no backup cut short, none kept.
[ "$(ls -A "$T/real" | tr '\n' ' ')" = ".a.pdf.1.saving a.pdf " ] || fail "beside the file: $(ls -A "$T/real")"
[ -z "$(ls -A "$T/run/data/Backups")" ] || fail "in Backups: $(ls -A "$T/run/data/Backups")"
[ "$(ls -A "$T/docs")" = a.pdf ] || fail "beside the link: $(ls -A "$T/docs")"

# --make-sample: through a link into the file it names; a named pipe and a device of
# the test's own (where the system allows making one) are refused and stay as they were.
ln -s real/sample.pdf "$T/sample-link.pdf"
sample() { NORVANE_DATA_DIR="$T/run/data" NORVANE_CACHE_DIR="$T/run/cache" timeout 60 "$prog" --make-sample "$@"; }
sample "$T/sample-link.pdf" 3 >/dev/null || fail "--make-sample through a link: exit $?"
[ -L "$T/sample-link.pdf" ] && [ "$(pdfinfo "$T/real/sample.pdf" | awk '/^Pages:/ {print $2}')" = 3 ] \
  || fail "sample through a link"
targets=("$T/pipe.pdf")
if mknod "$T/device.pdf" c 1 3 2>/dev/null; then targets+=("$T/device.pdf"); fi
for target in "${targets[@]}"; do
  kind="$(stat -c %F "$target")"
  set +e
  err="$(sample "$target" 3 2>&1 >/dev/null)"
  status=$?
  set -e
  [ "$status" = 1 ] || fail "--make-sample $target: exit $status"
  case "$kind" in
    fifo) what="a named pipe" ;;
    *) what="a device" ;;
  esac
  [ "$err" = "Choose another name: $target is $what, not a file." ] || fail "--make-sample $target said: $err"
  [ "$(stat -c %F "$target")" = "$kind" ] || fail "$target is now $(stat -c %F "$target")"
done
[ -z "$(ls -A "$T" | grep -E '^\.(pipe|device)\.pdf\.')" ] || fail "temporary files left: $(ls -A "$T")"

# At start-up the folders of the recent files lose what killed saves of ended processes
# left there, while the window is up; a running process's file stays.
mkdir -p "$T/recent" "$T/run2/data"
tiny_pdf "$T/recent/r.pdf" 1
head -c 1000 /dev/zero > "$T/recent/.r.pdf.$dead.saving"
head -c 1000 /dev/zero > "$T/recent/.r.pdf.1.saving"
printf '{"recent": ["%s"]}' "$T/recent/r.pdf" > "$T/run2/data/settings.json"
cat > "$T/script2.txt" <<SCRIPT
wait-file $T/swept
quit
SCRIPT
run_automation "$T/script2.txt" "$T/run2" > "$T/run2/out" &
runner=$!
# The leftover goes without a document opened or saved; the script then ends the window.
timeout 120 sh -c 'while [ -e "$0" ]; do sleep 0.1; done' "$T/recent/.r.pdf.$dead.saving" \
  || fail "the leftover stayed: $(ls -A "$T/recent")"
touch "$T/swept"
wait "$runner" || fail "the program failed: $(cat "$T/run2/stderr")"
[ "$(ls -A "$T/recent" | tr '\n' ' ')" = ".r.pdf.1.saving r.pdf " ] || fail "in the recent folder: $(ls -A "$T/recent")"
echo "ok"
