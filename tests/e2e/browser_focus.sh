#!/bin/sh
# F6 moves the keyboard from the form into its Browser, and Tab on the page's last field (or
# Shift+Tab on its first) gives it back to the form: typed keys reach the page's field while it
# has the keyboard, not after it left, and the form's window takes the next F6 again. Run under an X server from the
# checkout root: tests/e2e/xvfb.sh tests/e2e/browser_focus.sh
set -eu
. "$(dirname "$0")/lib.sh"
# Absolute: the web engine's own processes do not start in the checkout.
export FONTCONFIG_FILE=$(pwd)/tests/fonts/fonts.conf
own_program
: > "$T/err"
# The scripts' prints come on the error stream when no Studio is attached.
"$T/TolvaRuntime" tests/fixtures/web/browser_focus > "$T/out" 2> "$T/err" &
APP_PID=$!
wait_for "$T/err" "title loaded" 90
WID=$(xdotool search --sync --pid "$APP_PID" | head -n 1)
# The pointer rests on the form, off the page: keys go to the window that has the keyboard.
xdotool mousemove --window "$WID" 60 22 click 1
# entered N: until the page's first field has taken the keyboard N times.
entered() {
  n=0
  until [ "$(grep -cxF "title focus a" "$T/err")" -ge "$1" ]; do
    n=$((n + 1)); [ "$n" -le 400 ] || { echo "FAIL: F6 did not move the keyboard into the page (time $1)" >&2; cat "$T/err" >&2; exit 1; }
    sleep 0.05
  done
}
xdotool key F6
entered 1
xdotool type x
wait_for "$T/err" "title value a=x"
xdotool key Tab
wait_for "$T/err" "title focus b"
# Tab on the last field gives the keyboard back to the form: a typed key no longer reaches the
# page, and the next F6 (a key only the form's window handles) enters the page again.
xdotool key Tab
wait_for "$T/err" "title blur b"
xdotool type q
xdotool key F6
entered 2
grep -qF "value b=" "$T/err" && { echo "FAIL: a key typed after Tab left the page reached it" >&2; cat "$T/err" >&2; exit 1; }
# Shift+Tab on the first field leaves backwards.
xdotool key shift+Tab
wait_for "$T/err" "title blur a"
xdotool type r
xdotool key F6
entered 3
grep -qF "value a=xr" "$T/err" && { echo "FAIL: a key typed after Shift+Tab left the page reached it" >&2; cat "$T/err" >&2; exit 1; }
stop_app
echo PASS
