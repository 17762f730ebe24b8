#!/bin/sh
# A running project's script asks its Scene3D about a wall with a door: the text dump lists the
# door on the wall and the door's own numbers, and the checks measure the door's hole (a box
# through it fits, a wider door is asked for). Run under an X server from the checkout root:
#   tests/e2e/xvfb.sh tests/e2e/run_walls.sh
set -eu
. "$(dirname "$0")/lib.sh"
run_project tests/fixtures/run/walls
click_until "$T/err" "检查完了" 60 26
stop_app
for want in "openings door1@2 0.9x2.1" "door1  Opening  at 2 width 0.9 height 2.1 sill 0  center [2, 1.05, 0]" \
            "V3D_ASSERT_001 断言 wide 不成立：door1.width > 1（得到 false）"; do
  grep -qF "$want" "$T/err" || { echo "FAIL: no \"$want\"" >&2; cat "$T/err" >&2; exit 1; }
done
if grep -q "V3D_ASSERT_00. 断言 through" "$T/err"; then echo "FAIL: the box does not fit the door" >&2; exit 1; fi
echo PASS
