#!/usr/bin/env bash
# Search on a long document: the first match comes while the rest of the 10,000 pages
# are still being read, a second search replaces the first, and closing the tab in the
# middle of a search ends it.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 430

"$prog" --make-sample "$T/long.pdf" 10000 >/dev/null

cat > "$T/script.txt" <<SCRIPT
print-state
search chapter
print-state
search Chapter 2, page 12
print-state
close
quit
SCRIPT

run_automation "$T/script.txt" "$T/run" "$T/long.pdf" >"$T/out" ||
  { cat "$T/out" "$T/run/stderr" >&2; fail "the program did not end cleanly"; }
state_lines="$(grep -E '^tab 0\* ' "$T/out" || true)"
[ "$(printf '%s\n' "$state_lines" | grep -c .)" -eq 3 ] || { cat "$T/out" >&2; fail "three state lines expected"; }
matches() { sed -n "${1}p" <<<"$state_lines" | sed -E 's/.* matches=([0-9]+) .*/\1/'; }
[ "$(matches 1)" = 0 ] || fail "matches before searching: $(matches 1)"
# Every page says "Chapter": the search answered long before it read them all.
[ "$(matches 2)" -gt 0 ] || fail "no match of a word on every page: $(sed -n 2p <<<"$state_lines")"
[ "$(matches 2)" -lt 10000 ] || fail "the first search waited for every page: $(matches 2)"
# The heading of page 12 only: none of the first search's matches are left. The search
# is still reading the other pages when the tab closes.
[ "$(matches 3)" = 1 ] || fail "the second search: $(sed -n 3p <<<"$state_lines")"
echo ok
