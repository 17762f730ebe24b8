#!/bin/sh
# Values a new project gets wrong or reads too early, in a real window: a Label whose font_size
# does not read still shows its text (in tolva-render too), a Trend's title stays readable on a
# dark form, a RobotArm3D before its first command reports a whole queue length, and Trend.add
# refuses a text for a value instead of returning a time stamp for nothing drawn. Run under an X
# server from the checkout root:
#   tests/e2e/xvfb.sh tests/e2e/run_unreadable_values.sh
set -eu
. "$(dirname "$0")/lib.sh"
FAIL_SHOW="err out"

run_project tests/fixtures/run/unreadable
wait_for "$T/err" "arm:"
wait_for "$T/err" "add "
grep -qF "arm: int 0 ''" "$T/err" || fail "the arm's queue length before a command is not the integer 0"
grep -qF 'add refused: Trend.add：计数 的值要是数字，收到 "abc"' "$T/err" || fail "Trend.add took a text for a value"
echo "PASS script values"

# bright FILE LEFT TOP RIGHT BOTTOM: how many pixels of the box are light (text on the dark form).
bright() {
  /usr/bin/python3 -c '
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("L").crop(tuple(int(v) for v in sys.argv[2:6]))
print(sum(1 for p in im.getdata() if p > 150))
' "$@"
}
settle "$T/shot.png"
# The label's text: left 20, top 20, 300 x 40.
[ "$(bright "$T/shot.png" 20 20 320 60)" -gt 40 ] || fail "the label with font_size \"big\" shows no text"
# The Trend's title "温度曲线" at its top left: left 20 + 8, header line at top 70 + 18.
[ "$(bright "$T/shot.png" 26 78 84 98)" -gt 20 ] || fail "the Trend's title is not readable on the dark form"
echo "PASS live window"
stop_app

"$RENDER" tests/fixtures/run/unreadable/forms/Main/Main.fm "$T/render.png" > /dev/null 2>&1
[ "$(bright "$T/render.png" 20 20 320 60)" -gt 40 ] || fail "tolva-render draws no text for the label"
[ "$(bright "$T/render.png" 26 78 84 98)" -gt 20 ] || fail "tolva-render draws the Trend's title dark"
echo PASS
