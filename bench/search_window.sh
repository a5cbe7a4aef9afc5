#!/usr/bin/env bash
# Search on a 10,000-page document in the window, driven through automation under Xvfb,
# against `pdftotext | grep` on the same file in the same run:
#  - a common word: time to the first match and to all matches, and the program's peak
#    memory during the search against its memory just before it;
#  - a phrase found only on page 7,778: time to its match and to the end of the search.
# Usage: bench/search_window.sh BUILD_DIR [PAGES]
set -euo pipefail
build="${1:?usage: search_window.sh BUILD_DIR [PAGES]}"
pages="${2:-10000}"
prog="$build/norvane"
[ -x "$prog" ] || { echo "build norvane first" >&2; exit 1; }
command -v pdftotext >/dev/null || { echo "pdftotext (poppler-utils) is missing" >&2; exit 1; }
. "$(dirname "$0")/lib/xvfb.sh"

file="$T/long.pdf"
"$prog" --make-sample "$file" "$pages" >/dev/null
word="the"
phrase="Chapter 778, page 7778"
ms_since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

# The peer: the first match (grep -m1 ends the pipeline) and every match.
t=$(date +%s%N); { pdftotext "$file" - | grep -m1 -i -- "$word" >/dev/null || true; }; peer_first=$(ms_since "$t")
t=$(date +%s%N); peer_count=$(pdftotext "$file" - | grep -o -i -- "$word" | wc -l); peer_all=$(ms_since "$t")
/usr/bin/time -f '%M' -o "$T/peer.rss" pdftotext "$file" - >/dev/null
t=$(date +%s%N); { pdftotext "$file" - | grep -m1 -F -- "$phrase" >/dev/null || true; }; peer_phrase=$(ms_since "$t")

cat >"$T/script.txt" <<SCRIPT
wait-rendered
print-state
search $word
print-state
wait-search
print-state
search-timing
search $phrase
print-state
wait-search
print-state
search-timing
quit
SCRIPT
# Each line the program writes is stamped as it comes; a sampler stamps its memory. Both
# use the shell's own clock and reads, starting no process per line or sample: on two
# cores, fifty processes a second would be the benchmark's own load on the program's run.
NORVANE_AUTOMATION="$T/script.txt" timeout 900 "$prog" "$file" 2>/dev/null |
  while IFS= read -r line; do printf '%s000 %s\n' "${EPOCHREALTIME/./}" "$line"; done >"$T/log" &
pipe=$!
pid=""
for _ in $(seq 200); do pid="$(pgrep -n -f "^$prog $file" || true)"; [ -n "$pid" ] && break; sleep 0.05; done
[ -n "$pid" ] || { echo "the program did not start" >&2; exit 1; }
mkfifo "$T/tick"
exec {tick}<>"$T/tick"  # nobody writes to it: a read of it waits out its time
while kill -0 "$pid" 2>/dev/null; do
  while read -r key value _; do
    if [ "$key" = VmRSS: ]; then
      printf '%s000 %s\n' "${EPOCHREALTIME/./}" "$value"
      break
    fi
  done <"/proc/$pid/status" 2>/dev/null || true
  read -r -t 0.02 -u "$tick" _ || true
done >"$T/rss" || true
wait "$pipe" || true

# stamp of the Nth line matching a pattern
at() { grep -E "$1" "$T/log" | sed -n "${2:-1}p" | cut -d' ' -f1; }
s1=$(at ' automation: search '); f1=$(at ' automation: print-state' 2); e1=$(at ' automation: print-state' 3)
s2=$(at ' automation: search ' 2); f2=$(at ' automation: print-state' 4); e2=$(at ' automation: print-state' 5)
matches() { grep -E '^[0-9]+ tab 0\* ' "$T/log" | sed -n "${1}p" | sed -E 's/.* matches=([0-9]+) .*/\1/'; }
[ -n "$e2" ] || { echo "the search script did not finish" >&2; cat "$T/log" >&2; exit 1; }
before=$(awk -v s="$s1" '$1 < s {v = $2} END {print v + 0}' "$T/rss")
peak=$(awk -v s="$s1" -v e="$e1" '$1 >= s && $1 <= e && $2 > m {m = $2} END {print m + 0}' "$T/rss")

# the program's own times of the Nth search, from its start to the first match and to its
# end as the window took them in: the lines above also count the automation's round trip
timing() { grep -E ' automation: search-timing ' "$T/log" | sed -n "${1}p" | sed -E "s/.* $2=([0-9-]+).*/\1/"; }
printf '%s pages, "%s" (%s matches; grep -o counts %s)\n' "$pages" "$word" "$(matches 3)" "$peer_count"
printf '  first match: norvane %s ms (%d ms through the automation), pdftotext | grep -m1 %d ms (target: within 2x)\n' \
  "$(timing 1 first-match-ms)" $(( (f1 - s1) / 1000000 )) "$peer_first"
printf '  all matches: norvane %s ms (%d ms through the automation), pdftotext | grep -o | wc -l %d ms (target: within 1.5x)\n' \
  "$(timing 1 all-ms)" $(( (e1 - s1) / 1000000 )) "$peer_all"
printf '  memory: norvane %d MB before the search, peak %d MB during it (%.2fx; target under 1.3x); pdftotext peak %d MB\n' \
  $(( before / 1024 )) $(( peak / 1024 )) "$(awk -v a="$peak" -v b="$before" 'BEGIN {print (b ? a / b : 0)}')" \
  $(( $(cat "$T/peer.rss") / 1024 ))
printf '"%s" (%s match): norvane %s ms to the match, %s ms to the end (%d and %d ms through the automation); pdftotext | grep -m1 %d ms\n' \
  "$phrase" "$(matches 5)" "$(timing 2 first-match-ms)" "$(timing 2 all-ms)" $(( (f2 - s2) / 1000000 )) $(( (e2 - s2) / 1000000 )) "$peer_phrase"
