#!/bin/sh
# A project whose form script does not compile: no form window opens, a warning box titled
# "Tolva" shows the compiler's message (a real window on the display, not its text on the error
# stream), the same message is on the error stream once and in the run's log, and the run ends
# with exit code 1 once the box is closed (or once SIGTERM asks it to stop while the box is open);
# the log records that code. Run under an X server from
# the checkout root:
#   tests/e2e/xvfb.sh tests/e2e/run_compile_error.sh
set -eu
. "$(dirname "$0")/lib.sh"
here=$(dirname "$0")
own_program
"$T/TolvaRuntime" tests/fixtures/run/compile_error > "$T/out" 2> "$T/err" &
APP_PID=$!
n=0
BOX=
until BOX=$(xdotool search --onlyvisible --name '^Tolva$' 2>/dev/null | head -n 1) && [ -n "$BOX" ]; do
  n=$((n + 1))
  if [ "$n" -gt 600 ] || ! kill -0 "$APP_PID" 2>/dev/null; then
    echo "FAIL: no warning box on the display" >&2
    cat "$T/err" >&2
    exit 1
  fi
  sleep 0.05
done
[ "$(grep -c "VoraRa Dez 编译 " "$T/err")" = 1 ] ||
  { echo "FAIL: the compile message is not on the error stream once" >&2; cat "$T/err" >&2; exit 1; }
if grep -qx "Tolva" "$T/err"; then
  echo "FAIL: the box's text was written to the error stream too" >&2
  cat "$T/err" >&2
  exit 1
fi
if xdotool search --name '^不会打开$' > /dev/null 2>&1; then
  echo "FAIL: the form's window opened" >&2
  exit 1
fi
/usr/bin/python3 "$here/wm_close.py" "$BOX"
app_status
[ "$STATUS" = 1 ] || { echo "FAIL: exit code $STATUS, not 1" >&2; cat "$T/err" >&2; exit 1; }
[ "$(grep -c "VoraRa Dez 编译 " "$T/TolvaRuntime.log")" = 1 ] ||
  { echo "FAIL: the compile message is not in the log once" >&2; cat "$T/TolvaRuntime.log" >&2; exit 1; }
grep -qF "run ended (exit code 1)" "$T/TolvaRuntime.log" || { echo "FAIL: the log does not record the failure" >&2; exit 1; }
echo "PASS box closed"

# The same box open when the run is asked to stop: SIGTERM still ends it, box and all.
"$T/TolvaRuntime" tests/fixtures/run/compile_error > "$T/out" 2> "$T/err" &
APP_PID=$!
n=0
until xdotool search --onlyvisible --name '^Tolva$' > /dev/null 2>&1; do
  n=$((n + 1))
  [ "$n" -le 600 ] && kill -0 "$APP_PID" 2>/dev/null || { echo "FAIL: no warning box the second time" >&2; exit 1; }
  sleep 0.05
done
kill -TERM "$APP_PID"
n=0
while kill -0 "$APP_PID" 2>/dev/null; do
  n=$((n + 1))
  [ "$n" -le 100 ] || { echo "FAIL: SIGTERM did not end the run while its box was open" >&2; exit 1; }
  sleep 0.05
done
app_status
[ "$STATUS" = 1 ] || { echo "FAIL: exit code $STATUS after SIGTERM, not 1" >&2; cat "$T/err" >&2; exit 1; }
echo PASS
