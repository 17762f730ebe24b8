#!/bin/sh
# Real clicks on a running project whose form shows another form in a Panel under a drop-down
# list: a click on the panel reaches the button of the form in it; with the list open over the
# panel, a click on an item chooses it instead of reaching the form below. Run under an X server
# from the checkout root:
#   tests/e2e/xvfb.sh tests/e2e/embedded_clicks.sh
set -eu
. "$(dirname "$0")/lib.sh"
: > "$T/err"
"$BIN" tests/fixtures/run/embedded_clicks > "$T/err" 2>&1 &
APP_PID=$!
WID=$(xdotool search --sync --pid "$APP_PID" | head -n 1)
# The button of the form in the panel.
click_until "$T/err" "嵌入页按下" 290 180
pressed=$(grep -cF "嵌入页按下" "$T/err")
# Open the list (its rows, 37 units high, drop over the panel) and choose its second item.
tries=0
until grep -qF "选择 乙" "$T/err"; do
  tries=$((tries + 1))
  [ "$tries" -le 5 ] || { echo "FAIL: the item over the panel was not chosen" >&2; cat "$T/err" >&2; exit 1; }
  xdotool mousemove --window "$WID" 290 15 click 1
  n=0
  until [ "$n" -ge 20 ]; do n=$((n + 1)); sleep 0.05; done
  xdotool mousemove --window "$WID" 290 85 click 1
  n=0
  until grep -qF "选择 乙" "$T/err" || [ "$n" -ge 200 ]; do n=$((n + 1)); sleep 0.05; done
done
# The click that chose the item never reached the button under the list.
if [ "$(grep -cF "嵌入页按下" "$T/err")" -ne "$pressed" ]; then
  echo "FAIL: the click on the list also pressed the form in the panel" >&2; cat "$T/err" >&2; exit 1
fi
stop_app
echo PASS
