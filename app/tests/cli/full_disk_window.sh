#!/usr/bin/env bash
# Writers on a full disk: Print to PDF, page images and Split into a folder on a small
# disk of the test's own (a memory file system in a mount namespace, filled up first)
# each say the disk is full, naming the file, and leave nothing of their own there; the
# file Print to PDF would have replaced stays as it was.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 790

# The disk needs a mount namespace; a system that allows none can't show a full disk.
if ! unshare -rm true 2>/dev/null; then
  echo "skipped: no mount namespace for a full disk"
  exit 0
fi

mkdir -p "$T/full"
cat > "$T/script.txt" <<SCRIPT
open-sample long 3
wait-rendered
print-to $T/full/printed.pdf
export-images png 72 $T/full
mode pages
split-every 1 $T/full
quit
SCRIPT
export prog first_display
export -f in_display run_automation
# The disk is filled before the program starts: every write onto it runs out of space.
out="$(unshare -rm bash -c '
  mount -t tmpfs -o size=64k tmpfs "$1" || exit 90
  echo kept > "$1/printed.pdf"
  head -c 1M /dev/zero > "$1/filler" 2>/dev/null || true
  status=0
  run_automation "$2" "$3" || status=$?
  ls -A "$1" | tr "\n" " " > "$3/left"
  cat "$1/printed.pdf" > "$3/printed"
  exit $status' bash "$T/full" "$T/script.txt" "$T/run")" ||
  fail "the program failed: $(cat "$T/run/stderr")"
expect() {  # expect <fixed text>: a whole line of the output
  grep -qxF -- "$1" <<<"$out" || fail "no line '$1' in:
$out"
}
full="There isn’t enough space on the disk to save $T/full"
expect "automation: print-to failed: $full/printed.pdf."
expect "alert: Some images couldn’t be exported: Exported 0 images to full. 3 pages couldn’t be written. $full/Long – page 1.png."
expect "automation: split-every failed: The file couldn’t be written: t${full:1}/Long – part 1 (page 1).pdf."
# Nothing but the filler and the old file was left on the disk: no temporary file, no
# part of a file, and the old file whole.
[ "$(cat "$T/run/left")" = "filler printed.pdf " ] || fail "left on the full disk: $(cat "$T/run/left")"
[ "$(cat "$T/run/printed")" = kept ] || fail "the failed print changed the file at its target: $(cat "$T/run/printed")"
echo "ok"
