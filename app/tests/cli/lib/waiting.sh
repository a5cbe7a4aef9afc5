# waiting WHAT...: the script driving a window waits for WHAT from now on. A display run
# that its limit cuts is reported with the last WHAT said and how long it was waited for
# (see in_display in window_test.sh); the record is one line in $NORVANE_TEST_WAITING.
waiting() {
  [ -z "${NORVANE_TEST_WAITING:-}" ] || printf '%s %s\n' "$EPOCHSECONDS" "$*" >"$NORVANE_TEST_WAITING"
}

# norvane_window: the id of the program's window once it shows. A search of the visible
# windows can meet one that is going away as it looks (a window the program or the
# display made for a moment): the X server's error ends that search, and it is made again.
norvane_window() {
  local win=
  waiting "the program's window to show"
  until win="$(xdotool search --onlyvisible --name '^Norvane' 2>/dev/null | head -n 1)" && [ -n "$win" ]; do
    sleep 0.05
  done
  echo "$win"
}
