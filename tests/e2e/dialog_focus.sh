#!/bin/sh
# After a message box closes, the keyboard is back with the main window: once the text box is
# clicked again, text typed with the pointer far away from every window (so nothing but the X
# input focus decides) reaches it. Run under an X server without a window manager from the checkout root:
#   tests/e2e/xvfb.sh tests/e2e/dialog_focus.sh
set -eu
. "$(dirname "$0")/lib.sh"
run_project tests/fixtures/run/dialog_focus
# The text box takes the focus and "ab" is typed; its timer then opens the message box. A click
# that reaches the window before it takes pointer input on a loaded machine is lost, and the
# keys with it: with no box after 10 s, the click and the keys are sent again (at most 3 times).
tries=0
DID=
until [ -n "$DID" ]; do
  tries=$((tries + 1))
  [ "$tries" -le 3 ] || { echo "FAIL: no message box" >&2; cat "$T/err" >&2; exit 1; }
  xdotool mousemove --window "$WID" 120 34 click 1
  xdotool mousemove 1270 790
  xdotool type --delay 30 ab
  n=0
  until DID=$(xdotool search --pid "$APP_PID" 2>/dev/null | grep -vx "$WID" | head -n 1) && [ -n "$DID" ] || [ "$n" -ge 200 ]; do
    n=$((n + 1))
    sleep 0.05
  done
done
# Once the box shows its first frame (the run's second), its one button, ok, at 328,70 (88 x 32)
# takes the click.
n=0
until [ "$(grep -c "first frame presented (" "$T/TolvaRuntime.log")" -ge 2 ]; do
  n=$((n + 1))
  [ "$n" -le 400 ] || { echo "FAIL: the message box never drew" >&2; exit 1; }
  sleep 0.05
done
# The box may still be placed on the screen as it draws its first frame, and a click aimed at
# its button before then lands elsewhere: click again until the answer comes.
n=0
until grep -qF "回答 ok" "$T/err"; do
  n=$((n + 1))
  [ "$n" -le 10 ] || { echo "FAIL: no \"回答 ok\" in $T/err" >&2; exit 1; }
  xdotool mousemove --window "$DID" 372 86 click 1
  m=0
  until grep -qF "回答 ok" "$T/err" || [ "$m" -ge 40 ]; do m=$((m + 1)); sleep 0.05; done
done
# The box took the form's focus away; a click gives it back to the text box.
xdotool mousemove --window "$WID" 120 34 click 1
xdotool mousemove 1270 790
xdotool type --delay 30 cd
xdotool mousemove --window "$WID" 190 86 click 1   # 读出 prints the box's text
wait_for "$T/err" "文本"
if ! grep -qxF "文本 abcd" "$T/err"; then
  echo "FAIL: the text box holds $(grep '^文本' "$T/err")" >&2
  exit 1
fi
stop_app
echo PASS
