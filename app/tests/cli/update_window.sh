#!/usr/bin/env bash
# A whole update in the window against a local update site: an automatic check stages
# the next release and raises the ready notice, Skip This Version skips it, the next
# start's automatic check passes over it, an asked check still downloads, verifies and
# stages it, "update-install" puts it in place of the
# program file and restarts, the new copy runs the after-update script and reports
# its version, and the previous program file is removed. The program runs from a copy
# in a temporary folder, which the install replaces.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 290
next="$3" site_tool="$4"
need python3

mkdir -p "$T/bin" "$T/site" "$T/cache" "$T/data"
cp "$prog" "$T/bin/norvane"
"$site_tool" "$T/site" "$next" 1.0.1 202612011200 || fail "the local site couldn't be made"

python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$T/site" >"$T/server.out" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -rf "$T"' EXIT
port=""
for _ in $(seq 1 100); do
  port=$(grep -o 'port [0-9]*' "$T/server.out" | cut -d' ' -f2 || true)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "the local HTTP server didn't start"

# The first start: the automatic check stages the release; it is skipped.
cat >"$T/skip.txt" <<'SCRIPT'
update-wait 60
update-state
update-skip
quit
SCRIPT
NORVANE_AUTOMATION="$T/skip.txt" NORVANE_UPDATE_DELAY=0 NORVANE_BASE_URL="http://127.0.0.1:$port" \
  NORVANE_CACHE_DIR="$T/cache" NORVANE_DATA_DIR="$T/data" in_display 1920x1080 "$T/bin/norvane" >"$T/skip.out" 2>&1 ||
  fail "the first start failed: $(cat "$T/skip.out")"
grep -q "^automation: update-state ready 1.0.1 (202612011200) .* banner=true dialog=false " "$T/skip.out" ||
  fail "no ready notice after the automatic check: $(cat "$T/skip.out")"
grep -q "^automation: skipped 1.0.1$" "$T/skip.out" || fail "not skipped: $(cat "$T/skip.out")"

# The second start: the automatic check passes over the skipped version, an asked one
# doesn't, and the install restarts into it.
cat >"$T/script.txt" <<'SCRIPT'
update-wait 60
update-state
update-check
update-wait 60
update-state
update-install
SCRIPT
cat >"$T/after.txt" <<'SCRIPT'
update-state
quit
SCRIPT

# Inside the display: the old copy runs to its end, then the new one, which it started,
# is awaited (found by its --wait-pid argument) for up to 60 seconds.
NORVANE_AUTOMATION="$T/script.txt" NORVANE_AUTOMATION_AFTER_UPDATE="$T/after.txt" NORVANE_UPDATE_DELAY=0 \
  NORVANE_BASE_URL="http://127.0.0.1:$port/" NORVANE_CACHE_DIR="$T/cache" NORVANE_DATA_DIR="$T/data" \
  in_display 1920x1080 bash -c '
    "$1/bin/norvane" >"$1/out.txt" 2>"$1/err.txt" &
    old=$!
    wait "$old" || true
    new=""
    for _ in $(seq 1 50); do
      new=$(pgrep -f -- "--wait-pid=$old" | head -n 1 || true)
      [ -n "$new" ] && break
      sleep 0.1
    done
    [ -n "$new" ] || exit 0
    for _ in $(seq 1 600); do
      kill -0 "$new" 2>/dev/null || exit 0
      sleep 0.1
    done
    kill "$new" 2>/dev/null || true
  ' _ "$T" || true

out="$(cat "$T/out.txt")"
grep -q "^automation: update-state idle version=1.0.0 build=202611171854 banner=false dialog=false " <<<"$out" ||
  fail "the automatic check didn't pass over the skipped version: $out"
grep -q "^automation: update check started$" <<<"$out" || fail "no check: $out $(cat "$T/err.txt")"
grep -q "^update: ready 1.0.1 (202612011200) $T/cache/Updates/1.0.1-202612011200/norvane$" <<<"$out" ||
  fail "nothing staged: $out $(cat "$T/err.txt")"
grep -q "^automation: restarting to update$" <<<"$out" || fail "no restart: $out $(cat "$T/err.txt")"
grep -Eq "^automation: update-state [a-z-]+ version=1.0.1 build=202612011200 " <<<"$out" ||
  fail "the new copy didn't report 1.0.1: $out $(cat "$T/err.txt")"
cmp -s "$T/bin/norvane" "$next" || fail "the program file isn't the next release"
[ "$(stat -c %a "$T/bin/norvane")" = "$(stat -c %a "$prog")" ] || fail "the new program file lost its mode"

for _ in $(seq 1 600); do
  [ -e "$T/bin/norvane.old" ] || break
  sleep 0.1
done
[ ! -e "$T/bin/norvane.old" ] || fail "the previous program is still there"

# The log, step by step in order.
log="$(cut -c21- "$T/cache/Logs/updates.log")"
expected=(
  "skipping 1.0.1"
  "checking http://127.0.0.1:$port/apps/norvane-linux/latest.json (automatic)"
  "1.0.1 is available but was skipped"
  "checking http://127.0.0.1:$port/apps/norvane-linux/latest.json (asked)"
  "1.0.1 (202612011200) is available; downloading http://127.0.0.1:$port/apps/norvane-linux/1.0.1/norvane-linux-1.0.1.zip"
  "download verified: "
  "staged 1.0.1 (202612011200) at $T/cache/Updates/1.0.1-202612011200/norvane"
  "installing 1.0.1 (202612011200) over 1.0.0 (202611171854)"
  "copied the new program to $T/bin/norvane.new"
  "renamed the running program to $T/bin/norvane.old"
  "moved the new program to $T/bin/norvane"
  "started $T/bin/norvane --wait-pid="
  "installed $T/bin/norvane; restarting with 0 file(s)"
  "waited for the previous copy ("
  "removed the previous program $T/bin/norvane.old"
)
i=0
while IFS= read -r line; do
  [ "$i" -lt "${#expected[@]}" ] || break
  [[ "$line" == "${expected[$i]}"* ]] && i=$((i + 1))
done <<<"$log"
[ "$i" = "${#expected[@]}" ] || fail "log line missing or out of order: ${expected[$i]}
$log"
echo "ok"
