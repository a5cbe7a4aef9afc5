# x_display.sh FIRST WxH COMMAND...: runs COMMAND under a virtual X server of its own
# (Xvfb, WxH at 24 bits, no key repeat) on the first free display number from FIRST on,
# and exits with COMMAND's status; the server is stopped after it. in_display
# (window_test.sh) runs it.
#
# The server says it is ready with SIGUSR1 to this shell (as it does for a parent that
# starts it with that signal ignored). The signal only sets a flag, which the shell looks at until it is set
# or the server has stopped. (xvfb-run waits for the signal with `wait`, which a signal
# that came before the shell got there never ends: on a busy machine the server can be
# ready that soon, and the run then hangs with no window ever started.)
set -uo pipefail
first="$1" size="$2"
shift 2
dir="$(mktemp -d)"
server=
stop_server() {
  # A late signal from the server must not cut the wait for its end short.
  trap '' USR1
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap stop_server EXIT
ready=
trap 'ready=1' USR1
auth="$dir/Xauthority"
: >"$auth"
cookie="$(mcookie)"
n="$first"
for _ in $(seq 20); do
  while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  xauth -q -f "$auth" add ":$n" . "$cookie" 2>>"$dir/log"
  ready=
  # No key repeats (-r): the scripts hold keys for a few milliseconds, but on a busy
  # machine the commands that press and release one can lie further apart than the
  # server's repeat delay (660 ms), and its repeats would be presses nobody gave.
  # No start over when the last client leaves (-noreset): a server starting over drops
  # the connections made meanwhile, so that a program started just after another ended
  # could find no display (on two busy cores, one quick client in four did).
  (
    trap '' USR1
    exec Xvfb ":$n" -screen 0 "${size}x24" -r -noreset -nolisten tcp -auth "$auth" </dev/null >>"$dir/log" 2>&1
  ) &
  server=$!
  while [ -z "$ready" ] && kill -0 "$server" 2>/dev/null; do sleep 0.05; done
  if [ -n "$ready" ]; then
    DISPLAY=":$n" XAUTHORITY="$auth" "$@"
    exit $?
  fi
  # It stopped before it was ready: another server took the number meanwhile.
  wait "$server" 2>/dev/null
  server=
  n=$((n + 1))
done
echo "no virtual X server would start; it said: $(tail -n 5 "$dir/log")" >&2
exit 1
