#!/bin/sh
# A real click on btnStart of hello.fm reaches the scripts as its "on_click", and the window's
# picture changes only inside the button; with TOLVA_SCRIPTED_INPUT=1 the same click does
# nothing. Run under an X server from the checkout root: xvfb-run -a tests/e2e/click_hello.sh
set -eu
FORM=${FORM:-tests/fixtures/forms/hello.fm}
. "$(dirname "$0")/lib.sh"
BIN=${TOLVA_E2E_BIN:-build/bin/tolva-window}
EVENT='{"kind":"event","type":"ui","form":"hello","object":"btnStart","event":"on_click"}'

start_app
# The pointer away from the window, and a frame shown after every event so far (the window's
# mapping included): the picture before the click.
xdotool mousemove 0 0
barrier 481
import -window root "$T/before.png"
xdotool mousemove --window "$WID" 70 76 click 1
wait_for "$T/out" "$EVENT"
# The frame drawn after the click is on screen once a frame line follows the event line.
n=0
until awk -v e="$EVENT" 'found && /frame presented/ {ok=1} $0==e {found=1} END {exit !ok}' "$T/out"; do
  n=$((n + 1)); [ "$n" -le 1200 ] || { echo "FAIL: no frame after the click" >&2; exit 1; }
  sleep 0.05
done
import -window root "$T/after.png"
eval "$(xdotool getwindowgeometry --shell "$WID")"
/usr/bin/python3 - "$T/before.png" "$T/after.png" "$X" "$Y" <<'PY'
import sys
from PIL import Image, ImageChops
a, b = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
x, y = int(sys.argv[3]), int(sys.argv[4])
box = ImageChops.difference(a, b).getbbox()
button = (x + 20, y + 60, x + 120, y + 92)  # btnStart: left 20, top 60, 100 x 32
inside = box is not None and box[0] >= button[0] and box[1] >= button[1] and box[2] <= button[2] and box[3] <= button[3]
if not inside:
    print(f"FAIL: the click changed {box}, outside the button {button}", file=sys.stderr)
    sys.exit(1)
PY
stop_app

export TOLVA_SCRIPTED_INPUT=1
start_app
xdotool mousemove --window "$WID" 70 76 click 1
barrier 481
if grep -q '"on_click"' "$T/out"; then
  echo "FAIL: a scripted run took a real click" >&2
  exit 1
fi
stop_app
echo PASS
