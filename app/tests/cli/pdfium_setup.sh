#!/usr/bin/env bash
# PDFium set-up in the cache folder: first start, unchanged file, foreign bytes, unwritable folder.
set -euo pipefail
probe="$2"
want=246872bdd5e05843b70051e6378216cc584535a1f4a7248b9f88059715d70f7c
cache="$(mktemp -d)"
trap 'rm -rf "$cache"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

out="$(NORVANE_CACHE_DIR="$cache" "$probe")" || fail "first start: $out"
files="$(cd "$cache" && ls -A)"
[ "$files" = "libpdfium-8125.so" ] || fail "cache folder holds: $files"
[ "$(sha256sum "$cache/libpdfium-8125.so" | cut -d' ' -f1)" = "$want" ] || fail "digest"

before="$(stat -c %Y.%y "$cache/libpdfium-8125.so")"
sleep 1.1
NORVANE_CACHE_DIR="$cache" "$probe" >/dev/null || fail "second start"
after="$(stat -c %Y.%y "$cache/libpdfium-8125.so")"
[ "$before" = "$after" ] || fail "second start rewrote the library"

echo "not a library" > "$cache/libpdfium-8125.so"
NORVANE_CACHE_DIR="$cache" "$probe" >/dev/null || fail "start with foreign bytes"
[ "$(sha256sum "$cache/libpdfium-8125.so" | cut -d' ' -f1)" = "$want" ] || fail "not replaced"
[ "$(cd "$cache" && ls -A)" = "libpdfium-8125.so" ] || fail "leftovers after replace"

set +e
msg="$(NORVANE_CACHE_DIR=/dev/null/norvane "$probe")"
rc=$?
set -e
[ $rc -eq 1 ] || fail "unwritable cache: exit $rc"
case "$msg" in
  "Couldn't write PDFium to /dev/null/norvane/libpdfium-8125.so: "*) ;;
  *) fail "unwritable cache said: $msg" ;;
esac

# The program itself reports the same text and exit code.
set +e
msg="$(NORVANE_CACHE_DIR=/dev/null/norvane DISPLAY= "$1" 2>&1 >/dev/null)"
rc=$?
set -e
[ $rc -eq 1 ] || fail "program with unwritable cache: exit $rc"
case "$msg" in "Couldn't write PDFium to /dev/null/norvane/libpdfium-8125.so: "*) ;;
  *) fail "program said: $msg" ;; esac
