#!/bin/sh
# A picture placed beside a form's .fm file draws in the running program's window, as it does in
# tolva-render. Run under an X server from the checkout root:
#   tests/e2e/xvfb.sh tests/e2e/run_form_picture.sh
set -eu
export FONTCONFIG_FILE="$(pwd)/tests/fonts/fonts.conf"
. "$(dirname "$0")/lib.sh"
# A copy run from another working folder: the picture is found beside the form, not by luck.
cp -r tests/fixtures/run/form_picture "$T/p"
own_program
here=$(pwd)
(cd / && exec "$T/TolvaRuntime" "$T/p") > "$T/out" 2> "$T/err" &
APP_PID=$!
wait_for "$T/TolvaRuntime.log" "first frame presented ("
WID=$(xdotool search --sync --pid "$APP_PID" | head -n 1)

# pixel FILE X Y: the colour there as "R G B".
pixel() {
  /usr/bin/python3 -c 'import sys; from PIL import Image; print(*Image.open(sys.argv[1]).convert("RGB").getpixel((int(sys.argv[2]), int(sys.argv[3]))))' "$@"
}
# The Image control spans 40,40 to 160,120; its middle is the swatch's colour (230, 30, 160).
want="230 30 160"
n=0
until import -window "$WID" "$T/shot.png" && [ "$(pixel "$T/shot.png" 100 80)" = "$want" ]; do
  n=$((n + 1))
  if [ "$n" -gt 100 ]; then
    echo "FAIL: the window shows $(pixel "$T/shot.png" 100 80) where the picture is, not $want" >&2
    cat "$T/TolvaRuntime.log" >&2
    exit 1
  fi
  sleep 0.1
done
echo "PASS live window"
(cd "$here" && "$RENDER" "$T/p/forms/Main/Main.fm" "$T/render.png" > /dev/null)
[ "$(pixel "$T/render.png" 100 80)" = "$want" ] || { echo "FAIL: tolva-render shows $(pixel "$T/render.png" 100 80)" >&2; exit 1; }
echo "PASS tolva-render"
stop_app
echo PASS
