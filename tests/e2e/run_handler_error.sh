#!/bin/sh
# A handler that raises, in a running program: each error is on the error stream once and in the
# run's log, one warning box titled "Tolva" shows it while the form's window keeps running (its
# timer goes on), and closing the box lets the next error show a box again. Run under an X
# server from the checkout root: tests/e2e/xvfb.sh tests/e2e/run_handler_error.sh
set -eu
. "$(dirname "$0")/lib.sh"
here=$(dirname "$0")
own_program
"$T/TolvaRuntime" tests/fixtures/run/handler_error > "$T/out" 2> "$T/err" &
APP_PID=$!
wait_for "$T/TolvaRuntime.log" "first frame presented ("

# box: the visible window titled "Tolva", waited for.
box() {
  n=0
  until BOX=$(xdotool search --onlyvisible --name '^Tolva$' 2>/dev/null | head -n 1) && [ -n "$BOX" ]; do
    n=$((n + 1))
    [ "$n" -le 600 ] || { echo "FAIL: no warning box on the display" >&2; cat "$T/err" >&2; exit 1; }
    sleep 0.05
  done
}
box
[ "$(xdotool search --onlyvisible --name '^Tolva$' | wc -l)" = 1 ] || { echo "FAIL: more than one box" >&2; exit 1; }
# The window keeps running behind the box: its timer's handler goes on raising.
wait_for "$T/err" "tick 4"
[ "$(xdotool search --onlyvisible --name '^Tolva$' | wc -l)" = 1 ] || { echo "FAIL: a box per error" >&2; exit 1; }
for k in 1 2 3; do
  [ "$(grep -c "ValueError: 读数超出范围：$k（" "$T/err")" = 1 ] ||
    { echo "FAIL: error $k is not on the error stream once" >&2; cat "$T/err" >&2; exit 1; }
  [ "$(grep -c "ValueError: 读数超出范围：$k（" "$T/TolvaRuntime.log")" = 1 ] ||
    { echo "FAIL: error $k is not in the log once" >&2; cat "$T/TolvaRuntime.log" >&2; exit 1; }
done
if grep -qx "Tolva" "$T/err"; then
  echo "FAIL: the box's text was written to the error stream too" >&2
  exit 1
fi
/usr/bin/python3 "$here/wm_close.py" "$BOX"
# A later error shows a new box (the X server may give its window the same id).
n=0
until [ "$(grep -c "script error shown in a message box" "$T/TolvaRuntime.log")" -ge 2 ]; do
  n=$((n + 1))
  [ "$n" -le 600 ] || { echo "FAIL: no box for the errors after the first was closed" >&2; exit 1; }
  sleep 0.05
done
box
kill -0 "$APP_PID" || { echo "FAIL: the run ended" >&2; exit 1; }
stop_app
echo PASS
