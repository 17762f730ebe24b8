#!/bin/sh
# A real click on a handler whose self is the form: it looks a control up with getattr, closes
# over self in a lambda and hands self to a module function, which writes the label. Run under
# an X server from the checkout root: tests/e2e/xvfb.sh tests/e2e/run_self.sh
set -eu
BIN=${TOLVA_E2E_BIN:-build/bin/TolvaRuntime}
T=$(mktemp -d)
FORM=
. "$(dirname "$0")/lib.sh"
unset TOLVA_SCRIPTED_INPUT
ln "$BIN" "$T/TolvaRuntime" 2>/dev/null || cp "$BIN" "$T/TolvaRuntime"
: > "$T/err"
"$T/TolvaRuntime" tests/fixtures/run/self_form > "$T/out" 2> "$T/err" &
APP_PID=$!
wait_for "$T/TolvaRuntime.log" "first frame presented ("
WID=$(xdotool search --sync --pid "$APP_PID" | head -n 1)
click_until "$T/err" "结果 读到 泵一" 70 86
if grep -q "Error" "$T/err"; then
  cat "$T/err" >&2
  exit 1
fi
stop_app
echo PASS
