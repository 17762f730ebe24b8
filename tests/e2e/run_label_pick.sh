#!/bin/sh
# A running project's Scene3D shows a label card in front of a wall: a real click on the wall
# picks the wall, and a real click on the card picks what the card labels (its tag, at the
# label's anchor), not the wall behind it. The card is found on the window's picture by its
# colour. Run under an X server from the checkout root:
#   tests/e2e/xvfb.sh tests/e2e/run_label_pick.sh
set -eu
BIN=${TOLVA_E2E_BIN:-build/bin/TolvaRuntime}
T=$(mktemp -d)
FORM=
. "$(dirname "$0")/lib.sh"
unset TOLVA_SCRIPTED_INPUT
cp -r tests/fixtures/run/label_pick "$T/p"
run_project "$T/p"
# The card's centre, once the window shows it (magenta, the card's background).
n=0
until { import -window "$WID" "$T/shot.png" &&
        /usr/bin/python3 - "$T/shot.png" > "$T/card" <<'PY'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
w, h = im.size
px = im.load()
xs, ys = [], []
for y in range(h):
    for x in range(w):
        r, g, b = px[x, y]
        if r > 220 and g < 40 and b > 220:
            xs.append(x)
            ys.append(y)
if len(xs) < 200:
    sys.exit(1)
print((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)
PY
      }; do
  n=$((n + 1)); [ "$n" -le 300 ] || fail "the window never showed the label card"
  sleep 0.1
done
read -r CX CY < "$T/card"
[ -z "${TOLVA_E2E_KEEP:-}" ] || cp "$T/shot.png" "$TOLVA_E2E_KEEP"
# Right of the card the wall is picked.
click_until "$T/err" "pick wall" $((CX + 100)) $((CY + 40))
click_until "$T/err" "pick P-101" "$CX" "$CY"
stop_app
grep -qxF "pick P-101 [0.0, 2.0, 0.0]" "$T/err" || fail "the card's pick is not its tag at its anchor"
grep -c "^pick " "$T/err" | grep -qx 2 || fail "a click picked more than one thing"
echo PASS
