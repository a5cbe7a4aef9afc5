# waiting WHAT...: the script driving a window waits for WHAT from now on. A display run
# that its limit cuts is reported with the last WHAT said and how long it was waited for
# (see in_display in window_test.sh); the record is one line in $NORVANE_TEST_WAITING.
waiting() {
  [ -z "${NORVANE_TEST_WAITING:-}" ] || printf '%s %s\n' "$EPOCHSECONDS" "$*" >"$NORVANE_TEST_WAITING"
}
