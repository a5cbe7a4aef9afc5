#!/usr/bin/env bash
# The page view driven through automation on the sample report: search, selection and
# copy, zoom limits, layouts, and snapshots at 100 % and 400 %.
set -euo pipefail
prog="$1"
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v xvfb-run >/dev/null || fail "xvfb-run is missing (scripts/install-deps installs it)"

cat > "$T/script.txt" <<SCRIPT
open-sample
print-state
search garden
print-state
select-text 1 0 6
copy
zoom 100%
wait-rendered
snapshot $T/zoom100.png
zoom 400%
page 1
wait-rendered
snapshot $T/zoom400.png
zoom 900%
print-state
layout two
print-state
quit
SCRIPT

dir="$T/run"
mkdir -p "$dir"
NORVANE_TIMING=1 NORVANE_AUTOMATION="$T/script.txt" NORVANE_CACHE_DIR="$dir/cache" NORVANE_DATA_DIR="$dir/data" \
  timeout 120 xvfb-run -n 150 -a -s "-screen 0 1920x1080x24" "$prog" >"$T/out" 2>"$dir/stderr" ||
  { cat "$T/out" "$dir/stderr" >&2; fail "the program did not end cleanly"; }
out="$(cat "$T/out")"
if [ -n "${NORVANE_KEEP_SNAPSHOTS:-}" ]; then cp "$T"/zoom*.png "$NORVANE_KEEP_SNAPSHOTS"/; fi

# The start-up timing line, once.
[ "$(grep -cE '^first page drawn [0-9]+ ms after launch$' "$T/out")" = 1 ] || fail "timing line: $(grep -i 'first page' "$T/out")"

state_lines="$(grep -E '^tab 0\* ' "$T/out" || true)"
[ "$(printf '%s\n' "$state_lines" | grep -c .)" -eq 4 ] || { echo "$out" >&2; fail "four state lines expected"; }
first="$(printf '%s\n' "$state_lines" | sed -n 1p)"
second="$(printf '%s\n' "$state_lines" | sed -n 2p)"
third="$(printf '%s\n' "$state_lines" | sed -n 3p)"
fourth="$(printf '%s\n' "$state_lines" | sed -n 4p)"
[[ "$first" == *"Garden report.pdf mode=View page=1/"* ]] || fail "opened state: $first"
[[ "$first" == *" matches=0 "* ]] || fail "no matches before searching: $first"
matches="$(sed -E 's/.* matches=([0-9]+) .*/\1/' <<<"$second")"
[ "$matches" -gt 0 ] || fail "search garden found nothing: $second"
grep -qE "^copied: ANNUAL" "$T/out" || { echo "$out" >&2; fail "copy of the first six characters"; }
[[ "$third" == *" zoom=800% layout=Continuous "* ]] || fail "zoom 900% is held at 800%: $third"
[[ "$fourth" == *" layout=TwoPages "* ]] || fail "two-page layout: $fourth"
for s in zoom100 zoom400; do [ -s "$T/$s.png" ] || fail "no snapshot $s"; done
echo ok
