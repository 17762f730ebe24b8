#!/bin/sh
# The project of docs/writing-a-project.md, built from the page itself (each file is the fenced
# block after a line naming it in backquotes), runs in a real window: a click on its button runs
# the handler, whose print reaches the error stream and whose new text changes the label.
# Run under an X server from the checkout root: xvfb-run -a tests/e2e/guide_project.sh
set -eu
GUIDE=docs/writing-a-project.md
. "$(dirname "$0")/lib.sh"

guide_files "$GUIDE"
[ -f "$T/hello/hello.tv" ] || { echo "FAIL: the guide has no hello/hello.tv" >&2; exit 1; }

run_project "$T/hello"
echo "PASS window"

# label_changed: the label's area (left 20, top 20, 300 x 28) differs between the pictures.
label_changed() {
  /usr/bin/python3 -c '
import sys
from PIL import Image, ImageChops
a, b = (Image.open(p).convert("RGB").crop((20, 20, 320, 48)) for p in sys.argv[1:3])
sys.exit(0 if ImageChops.difference(a, b).getbbox() else 1)
' "$T/before.png" "$T/after.png"
}

import -window "$WID" "$T/before.png"
# 打招呼 (left 20, top 60, 100 x 32).
click_until "$T/err" "按钮被按下" 70 76
echo "PASS click runs the handler"
n=0
until import -window "$WID" "$T/after.png" && label_changed; do
  n=$((n + 1))
  [ "$n" -le 100 ] || { echo "FAIL: the label did not change" >&2; exit 1; }
  sleep 0.1
done
echo "PASS click changes the label"
stop_app
echo PASS
