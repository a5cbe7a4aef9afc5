# What the window benchmarks share; each sources it after checking its arguments:
#   . "$(dirname "$0")/lib/xvfb.sh"
# It makes T (a temporary folder, removed at exit), points the program's cache and data
# folders into it, and starts one X server at 1920×1080 for the whole run, so that the
# server's own start is in no figure; DISPLAY names it, and it is stopped at exit. The
# server does not start over when its last client leaves (-noreset): a program started
# while it did would find no display.
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
export NORVANE_CACHE_DIR="$T/cache" NORVANE_DATA_DIR="$T/data"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 3>"$T/display" 2>/dev/null &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; rm -rf "$T"' EXIT
for _ in $(seq 100); do [ -s "$T/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$T/display")"
