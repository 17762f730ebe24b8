#!/bin/sh
# A Browser whose loads fail says so: a name that does not resolve and a port that refuses the
# connection and a port the engine will not use each end in "on_navigation" with ok false, the
# failed address and the web error status (13 host name not resolved, 12 cannot connect), and
# the view shows our Chinese notice
# in place of the engine's English page. Run under an X server from the checkout root:
#   tests/e2e/xvfb.sh tests/e2e/browser_fail.sh
set -eu
. "$(dirname "$0")/lib.sh"
# Absolute: the web engine's own processes do not start in the checkout.
export FONTCONFIG_FILE=$(pwd)/tests/fonts/fonts.conf
export TOLVA_SCRIPTED_INPUT=1
cp -r tests/fixtures/web/browser_fail "$T/project"
# A port that was free a moment ago: nobody listens there.
PORT=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
sed -i "s/REFUSED_PORT/$PORT/" "$T/project/forms/Main/Main.py"
"$BIN" "$T/project" > "$T/out" 2>&1 &
APP_PID=$!
wait_for "$T/out" "failed three times" 90
WID=$(xdotool search --sync --pid "$APP_PID" | head -n 1)
sleep 0.5
import -window "$WID" "$T/shot.png"
stop_app
FAIL_SHOW=out
has() { grep -qxF -- "$1" "$T/out" || fail "no line: $1"; }
has 'on_navigation_starting "https://example.invalid/"'
has 'on_navigation {"http_status": 0, "ok": false, "url": "https://example.invalid/", "web_error": 13}'
has "on_navigation {\"http_status\": 0, \"ok\": false, \"url\": \"http://127.0.0.1:$PORT/\", \"web_error\": 12}"
has 'on_navigation_starting "http://127.0.0.1:9/"'
has 'on_navigation {"http_status": 0, "ok": false, "url": "http://127.0.0.1:9/", "web_error": 12}'
[ "$(grep -c '^on_navigation ' "$T/out")" = 3 ] || fail "not one report per navigation"
grep -q '"ok": true' "$T/out" && fail "a failed load was reported as a success"
grep -q '^on_error' "$T/out" && fail "an on_error was raised"
# The notice's text inside the view (8, 8, 624 x 404): dark pixels on white.
/usr/bin/python3 - "$T/shot.png" <<'PY' || fail "no notice in the view"
import sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("L").crop((8, 8, 632, 412))
dark = sum(1 for v in img.getdata() if v < 100)
white = sum(1 for v in img.getdata() if v > 240)
sys.exit(0 if dark > 100 and white > 0.9 * img.width * img.height else 1)
PY
echo PASS
