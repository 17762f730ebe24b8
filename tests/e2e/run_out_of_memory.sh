#!/bin/sh
# A form script that runs the process out of memory (its address space limited to 4 GB): the
# script's MemoryError is reported on the error stream, and the runtime goes on, its window open
# and the form's timer still ticking. Run under an X server from the checkout root:
#   tests/e2e/xvfb.sh tests/e2e/run_out_of_memory.sh
set -eu
. "$(dirname "$0")/lib.sh"
# The address sanitizer reserves far more address space than the limit allows.
if grep -q __asan_init "$BIN"; then
  echo "SKIP: a sanitized build cannot run under an address-space limit"
  exit 0
fi
own_program
(ulimit -v 4000000 && exec "$T/TolvaRuntime" tests/fixtures/run/out_of_memory) > "$T/out" 2> "$T/err" &
APP_PID=$!
wait_for "$T/err" "MemoryError: （tests/fixtures/run/out_of_memory/forms/Main/Main.py：第 12 行，hog），在执行 Main.timer1_timer 时" 120
wait_for "$T/err" "tick 5" 60
kill -0 "$APP_PID" 2>/dev/null || { echo "FAIL: the runtime ended" >&2; cat "$T/err" >&2; exit 1; }
xdotool search --pid "$APP_PID" > /dev/null || { echo "FAIL: no window" >&2; exit 1; }
stop_app
echo PASS
