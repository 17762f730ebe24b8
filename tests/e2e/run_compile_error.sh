#!/bin/sh
# A project whose form script does not compile: no form window opens, a warning box titled
# "Tolva" shows the compiler's message, the same message is on the error stream, and the run
# ends with exit code 2 once the box is closed; the run's log records that code. Run under an X server from the checkout root:
#   tests/e2e/xvfb.sh tests/e2e/run_compile_error.sh
set -eu
BIN=${TOLVA_E2E_BIN:-build/bin/TolvaRuntime}
T=$(mktemp -d)
FORM=
. "$(dirname "$0")/lib.sh"
unset TOLVA_SCRIPTED_INPUT
here=$(dirname "$0")
ln "$BIN" "$T/TolvaRuntime" 2>/dev/null || cp "$BIN" "$T/TolvaRuntime"
"$T/TolvaRuntime" tests/fixtures/run/compile_error > "$T/out" 2> "$T/err" &
APP_PID=$!
# The box: a window titled "Tolva", or, where the system's message box cannot be shown (no
# dialog helper on this machine), its caption and text on the error stream.
n=0
BOX=
until BOX=$(xdotool search --onlyvisible --name '^Tolva$' 2>/dev/null | head -n 1) && [ -n "$BOX" ]; do
  grep -qx "Tolva" "$T/err" && break
  n=$((n + 1))
  if [ "$n" -gt 400 ] || ! kill -0 "$APP_PID" 2>/dev/null; then
    grep -qx "Tolva" "$T/err" && break
    echo "FAIL: no warning box" >&2
    cat "$T/err" >&2
    exit 1
  fi
  sleep 0.05
done
grep -qF "VoraRa Dez 编译 " "$T/err" || { echo "FAIL: no compile message on the error stream" >&2; cat "$T/err" >&2; exit 1; }
if xdotool search --name '^不会打开$' > /dev/null 2>&1; then
  echo "FAIL: the form's window opened" >&2
  exit 1
fi
[ -z "$BOX" ] || /usr/bin/python3 "$here/wm_close.py" "$BOX"
status=0
wait "$APP_PID" || status=$?
APP_PID=
[ "$status" = 2 ] || { echo "FAIL: exit code $status, not 2" >&2; cat "$T/err" >&2; exit 1; }
grep -qF "run ended (exit code 2)" "$T/TolvaRuntime.log" || { echo "FAIL: the log does not record the failure" >&2; exit 1; }
echo PASS
