#!/usr/bin/env bash
# The window scripts' virtual display (lib/x_display.sh): the command runs on a display
# of the size asked for, which it can reach; its exit status is the run's; a number that
# is taken, or whose server stops before it is ready, is passed over; and the server is
# gone once the command has ended.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 940
need xdotool
x_display="$NORVANE_TEST_LIB/x_display.sh"

# What the command says: its display, the server's process and the display's size.
probe='echo "$DISPLAY $(tr -d " " <"/tmp/.X${DISPLAY#:}-lock") $(xdotool getdisplaygeometry)"; exit 7'

# runs FIRST: the run's status and what its command said, on one line.
runs() {
  local said rc=0
  said="$(bash "$x_display" "$1" 900x700 sh -c "$probe" 2>&1)" || rc=$?
  echo "$rc $said"
}

# A server that has gone: its process ended, its number free again.
gone() {
  local display="$1" server="$2"
  ! kill -0 "$server" 2>/dev/null || fail "the server of $display ($server) still runs"
  [ ! -e "/tmp/.X${display#:}-lock" ] || [ "$(tr -d ' ' <"/tmp/.X${display#:}-lock")" != "$server" ] ||
    fail "$display still holds its lock"
}

read -r rc display server width height <<<"$(runs "$first_display")"
[ "$rc" = 7 ] && [ "$width $height" = "900 700" ] || fail "run: $rc $display $server $width $height"
gone "$display" "$server"

# The server does not start over when its last client leaves: one that did would drop the
# connections made meanwhile, and a program started just after another ended would find
# no display. An atom one client names is still known to the next (a start over forgets it).
cat >"$T/atom.py" <<'PY'
import ctypes, sys
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit(2)
atom = x11.XInternAtom(display, b"NORVANE_TEST_LEFT_BEHIND", sys.argv[1] == "known")
x11.XCloseDisplay(display)
sys.exit(0 if atom else 1)
PY
said="$(bash "$x_display" "$first_display" 300x200 sh -c "python3 '$T/atom.py' make && python3 '$T/atom.py' known; echo \$?" 2>&1)"
[ "$said" = 0 ] || fail "the server started over when its last client left: $said"

# A number whose lock file is there is passed over: the first free one is taken here.
taken="$first_display"
until (set -o noclobber && printf '%10d\n' $$ >"/tmp/.X$taken-lock") 2>/dev/null; do taken=$((taken + 1)); done
lock="/tmp/.X$taken-lock"
trap 'rm -f "$lock"; rm -rf "$T"' EXIT
read -r rc display server width height <<<"$(runs "$taken")"
[ "$rc" = 7 ] && [ "$display" != ":$taken" ] || fail "taken number: $rc $display"
gone "$display" "$server"
rm -f "$lock"

# A server that stops before it is ready (another took its number meanwhile): the next
# number is tried; when none starts, the run says so and fails.
mkdir "$T/bin"
cat >"$T/bin/Xvfb" <<EOF
#!/bin/sh
[ "\$1" = ":$first_display" ] || [ -e "$T/no-server" ] && { echo "Server is already active for display" >&2; exit 1; }
exec "$(command -v Xvfb)" "\$@"
EOF
chmod +x "$T/bin/Xvfb"
read -r rc display server width height <<<"$(PATH="$T/bin:$PATH" runs "$first_display")"
[ "$rc" = 7 ] && [ "$display" != ":$first_display" ] || fail "server that stops: $rc $display"
gone "$display" "$server"
touch "$T/no-server"
said="$(PATH="$T/bin:$PATH" runs "$first_display")"
case "$said" in "1 no virtual X server would start; it said: Server is already active"*) ;; *) fail "no server: $said" ;; esac
echo ok
