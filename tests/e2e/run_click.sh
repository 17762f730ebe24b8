#!/bin/sh
# A real click on button1 of a running project reaches its script, whose output shows on the
# error stream. Run under an X server from the checkout root: xvfb-run -a tests/e2e/run_click.sh
set -eu
BIN=${TOLVA_E2E_BIN:-build/bin/TolvaRuntime}
T=$(mktemp -d)
FORM=
. "$(dirname "$0")/lib.sh"
unset TOLVA_SCRIPTED_INPUT
# The log is written beside the executable: a link of our own keeps this run's log apart.
ln "$BIN" "$T/TolvaRuntime" 2>/dev/null || cp "$BIN" "$T/TolvaRuntime"
: > "$T/err"
"$T/TolvaRuntime" tests/fixtures/run/click > "$T/out" 2> "$T/err" &
APP_PID=$!
wait_for "$T/TolvaRuntime.log" "first frame presented ("
WID=$(xdotool search --sync --pid "$APP_PID" | head -n 1)
click_until "$T/err" "按下" 70 86
stop_app
echo PASS
