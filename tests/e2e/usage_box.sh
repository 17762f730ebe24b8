#!/bin/sh
# The runtime started without a project and without a published bundle shows its usage in a
# warning box titled "Tolva 运行时" (nothing on the error stream while a display exists) and
# exits with 2 once the box is closed. Run under an X server from the checkout root:
#   XVFB_CORE_FONTS=1 tests/e2e/xvfb.sh tests/e2e/usage_box.sh
set -eu
. "$(dirname "$0")/lib.sh"
"$BIN" > "$T/out" 2> "$T/err" &
APP_PID=$!
# The box's title is a UTF-8 window name, which the window tree lists.
WID=
n=0
while [ -z "$WID" ]; do
  WID=$(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "Tolva 运行时": .*/\1/p' | head -n 1)
  n=$((n + 1))
  [ "$n" -le 600 ] && kill -0 "$APP_PID" 2>/dev/null || break
  [ -n "$WID" ] || sleep 0.05
done
[ -n "$WID" ] || { echo "FAIL: no usage box" >&2; cat "$T/err" >&2; exit 1; }
sleep 0.5
import -window root "$T/box.png"
[ -z "${TOLVA_E2E_KEEP:-}" ] || cp "$T/box.png" "$TOLVA_E2E_KEEP"
# The box closes with its default button.
n=0
while kill -0 "$APP_PID" 2>/dev/null; do
  xdotool windowfocus "$WID" 2>/dev/null || true
  xdotool key --window "$WID" Return 2>/dev/null || true
  n=$((n + 1))
  [ "$n" -le 100 ] || { echo "FAIL: the box did not close" >&2; exit 1; }
  sleep 0.1
done
app_status
[ "$STATUS" = 2 ] || { echo "FAIL: exit code $STATUS" >&2; cat "$T/err" >&2; exit 1; }
[ ! -s "$T/err" ] || { echo "FAIL: the usage went to the error stream as well:" >&2; cat "$T/err" >&2; exit 1; }
echo PASS
