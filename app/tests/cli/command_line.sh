#!/usr/bin/env bash
# The command line: --version, --self-test anywhere, the --make-sample usage error and
# --wait-pid.
set -euo pipefail
exe="$1"
work="$(mktemp -d)"
long_pid=""
cleanup() { [ -n "$long_pid" ] && kill "$long_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export NORVANE_DATA_DIR="$work/data"

# --version anywhere wins, prints exactly the version and build and sets nothing up.
for args in "--version" "--self-test --version" "a.pdf --make-sample x.pdf --version"; do
  cache="$work/cache-version"; rm -rf "$cache"; mkdir "$cache"
  # shellcheck disable=SC2086
  out="$(NORVANE_CACHE_DIR="$cache" "$exe" $args)" || fail "$args: exit $?"
  [ "$out" = "1.0.0 (202611171854)" ] || fail "$args printed: $out"
  [ -z "$(ls -A "$cache")" ] || fail "$args touched the cache folder: $(ls -A "$cache")"
  [ ! -e "$work/x.pdf" ] || fail "$args wrote a sample"
done

# --self-test anywhere in the list runs the self-test (no window is tried: there is no
# display); its first group line is enough.
for args in "a.pdf --self-test" "--foo --self-test b.pdf" "--wait-pid=abc x.pdf --self-test"; do
  # shellcheck disable=SC2086
  first="$(DISPLAY= WAYLAND_DISPLAY= NORVANE_CACHE_DIR="$work/cache-selftest" timeout 120 "$exe" $args 2>/dev/null \
           | head -n 1 || true)"
  [ "$first" = "Open and render" ] || fail "$args began with: $first"
done

# --make-sample without a path: the usage line on standard error, exit 2, no PDF
# thread, no file. (Words after the page count are not looked at: make_sample.sh.)
cache="$work/cache-usage"; mkdir "$cache"
for args in "other.pdf --make-sample" "--make-sample"; do
  set +e
  # shellcheck disable=SC2086
  err="$(NORVANE_CACHE_DIR="$cache" "$exe" $args 2>&1 >"$work/stdout")"
  rc=$?
  set -e
  [ $rc -eq 2 ] || fail "usage ($args): exit $rc"
  [ "$err" = "usage: --make-sample <out.pdf> [pages]" ] || fail "usage ($args) said: $err"
  [ ! -s "$work/stdout" ] || fail "usage ($args) wrote to standard output"
  [ -z "$(ls -A "$cache")" ] || fail "usage ($args) set PDFium up"
done

export NORVANE_CACHE_DIR="$work/cache"

# The start after the wait goes on to the window; without a display it ends there,
# whatever it reports: these checks look only at the waiting.
export DISPLAY= WAYLAND_DISPLAY=

# --wait-pid= with a good id waits until that process has ended.
bash -c 'sleep 1; touch "$0"' "$work/short-done" >/dev/null 2>&1 &
short_pid=$!
"$exe" "--wait-pid=+$short_pid" >/dev/null 2>&1 || true
[ -e "$work/short-done" ] || fail "returned before process $short_pid ended"
wait "$short_pid" || true

# Ids that do not parse, pid 0 and ids past the largest process id mean no wait: the
# program ends long before the 20-second wait for the live process would.
sleep 120 >/dev/null 2>&1 &
long_pid=$!
no_wait() {
  local rc=0
  timeout 10 "$exe" "$@" >/dev/null 2>&1 || rc=$?
  [ $rc -ne 124 ] || fail "$* waited"
}
for arg in "--wait-pid=${long_pid}x" "--wait-pid=-$long_pid" "--wait-pid=++$long_pid" "--wait-pid= $long_pid" \
           "--wait-pid=" "--wait-pid=0" "--wait-pid=4294967296" "--wait-pid=2147483648" "--wait-pid=abc" \
           "--wait-pid=2147483647"; do
  no_wait "$arg"
done
# Only the first --wait-pid= counts; with --make-sample present there is no wait at all.
no_wait "--wait-pid=abc" "--wait-pid=$long_pid"
no_wait "--wait-pid=$long_pid" --make-sample "$work/s.pdf" 3
[ -s "$work/s.pdf" ] || fail "--make-sample with --wait-pid wrote nothing"
kill -0 "$long_pid" 2>/dev/null || fail "the watched process is gone"
