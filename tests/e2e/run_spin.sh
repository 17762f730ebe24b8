#!/bin/sh
# A spinning part of a Scene3D turns in a running project's window. The form's timer prints the
# rotor's bounds, which must change from print to print. When the window draws the rendered 3D
# picture, two pictures of it taken apart must differ, and only inside the region the rotor
# sweeps: what tolva-render draws of the same form with the rotor at sixteen angles over a half
# turn, against the form without the rotor, widened by two pixels for edge shading. A window that
# still draws the Scene3D placeholder (the wire cube, which no joint moves) is said and passes on
# the printed bounds. Run under an X server from the checkout root:
#   BIN=build/bin/TolvaRuntime RENDER=build/bin/tolva-render tests/e2e/xvfb.sh tests/e2e/run_spin.sh
set -eu
FORM=tests/fixtures/run/spin/forms/Main/Main.fm
. "$(dirname "$0")/lib.sh"
run_project tests/fixtures/run/spin

# The joint turns in the running program: two different bounds printed.
n=0
until [ "$(grep '^rotor ' "$T/err" | sort -u | wc -l)" -ge 2 ]; do
  n=$((n + 1))
  [ "$n" -le 600 ] || { echo "FAIL: the rotor's bounds never changed" >&2; cat "$T/err" >&2; exit 1; }
  sleep 0.05
done
echo "PASS the rotor's bounds change in the running program"

import -window "$WID" "$T/a.png"
"$RENDER" "$FORM" "$T/placeholder.png" --no-3d
if "$RENDER" --compare "$T/placeholder.png" "$T/a.png" > /dev/null; then
  stop_app
  echo "NOTE: the window draws the Scene3D placeholder, not the 3D picture; no picture check"
  exit 0
fi

# Two pictures of the window that differ (the joint keeps the window redrawing on its own).
n=0
while :; do
  sleep 0.1
  import -window "$WID" "$T/b.png"
  "$RENDER" --compare "$T/a.png" "$T/b.png" --tolerance 0 > /dev/null || break
  n=$((n + 1))
  [ "$n" -le 100 ] || { echo "FAIL: the window's picture never changed" >&2; exit 1; }
done
stop_app

# At the level the window's views draw at on this device.
"$RENDER" "$FORM" "$T/bare.png" --set 'rotor.visible=false' --quality auto
for k in $(seq 0 15); do
  "$RENDER" "$FORM" "$T/at$k.png" --ticks "$k" --dt 0.125 --quality auto
done
/usr/bin/python3 - "$T" <<'PY'
import sys
from PIL import Image, ImageChops, ImageFilter
t = sys.argv[1]
load = lambda name: Image.open(f"{t}/{name}.png").convert("RGB")
def mask(a, b):
    return ImageChops.difference(a, b).convert("L").point(lambda v: 255 if v > 2 else 0)
a, b, bare = load("a"), load("b"), load("bare")
if a.size != bare.size:
    sys.exit(f"FAIL: the window is {a.size}, the form {bare.size}")
region = Image.new("L", bare.size, 0)
for k in range(16):
    region = ImageChops.lighter(region, mask(bare, load(f"at{k}")))
region = region.filter(ImageFilter.MaxFilter(5))
changed = mask(a, b)
box = changed.getbbox()
outside = ImageChops.subtract(changed, region).getbbox()
if outside:
    changed.save("/tmp/run_spin.changed.png")
    region.save("/tmp/run_spin.region.png")
    sys.exit(f"FAIL: the window changed outside the rotor's region, within {outside} (kept /tmp/run_spin.*.png)")
print(f"PASS the rotor turned in the window within {box}, nothing else changed")
PY
