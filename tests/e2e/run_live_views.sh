#!/bin/sh
# Views that move or look by themselves in a running program's window, against tolva-render of
# the same form:
# - an AIObserver with its propagation animation redraws on its own: two pictures of the window
#   taken apart differ, and only where tolva-render's pictures of the form differ over the
#   animation's ticks (its pulse moving through the layers);
# - three GameView3D with their own cameras (camera_distance 6; unset; 40 with fov_deg 30) show
#   three different pictures, each the one tolva-render draws of the form (the window's views
#   have their worlds, whose cameras start where the properties place them), outside the
#   caption with its frame count and the name tag.
# Run under an X server from the checkout root: tests/e2e/xvfb.sh tests/e2e/run_live_views.sh
set -eu
. "$(dirname "$0")/lib.sh"
F=tests/fixtures/forms
own_program


# start NAME: runs project NAME until its first frame; WID is its window.
start() {
  rm -f "$T/TolvaRuntime.log"
  "$T/TolvaRuntime" "$T/$1" > "$T/out" 2> "$T/err" &
  APP_PID=$!
  wait_for "$T/TolvaRuntime.log" "first frame presented ("
  WID=$(xdotool search --sync --pid "$APP_PID" | head -n 1)
}

form_project observer "$F/observer.fm"
start observer
sleep 0.5
import -window "$WID" "$T/a.png"
sleep 0.4
import -window "$WID" "$T/b.png"
stop_app
# The pulse goes round once in 1 / 0.55 s: forty pictures 0.05 s apart cover it, close enough
# that a window frame drawn between two of them (a loaded machine presents at any phase) still
# falls inside their region.
for k in $(seq 0 39); do
  "$RENDER" "$T/observer/forms/Main/Main.fm" "$T/at$k.png" --ticks "$k" --dt 0.05
done
/usr/bin/python3 - "$T" <<'PY'
import sys
from PIL import Image, ImageChops, ImageFilter
t = sys.argv[1]
load = lambda name: Image.open(f"{t}/{name}.png").convert("RGB")
def mask(a, b):
    return ImageChops.difference(a, b).convert("L").point(lambda v: 255 if v > 2 else 0)
a, b, first = load("a"), load("b"), load("at0")
if a.size != first.size:
    sys.exit(f"FAIL: the window is {a.size}, the form {first.size}")
region = Image.new("L", first.size, 0)
for k in range(1, 40):
    region = ImageChops.lighter(region, mask(first, load(f"at{k}")))
if not region.getbbox():
    sys.exit("FAIL: tolva-render shows no animation of the network")
region = region.filter(ImageFilter.MaxFilter(5))
changed = mask(a, b)
if not changed.getbbox():
    sys.exit("FAIL: the network view did not move in the window")
outside = ImageChops.subtract(changed, region).getbbox()
if outside:
    sys.exit(f"FAIL: the window changed outside the animation's region, within {outside}")
print(f"PASS AIObserver animates in the window within {changed.getbbox()}")
PY

cat > "$T/cameras.fm" <<'FM'
Form view_cameras:
    title = "三个相机"
    width = 900
    height = 300
    GameView3D near:
        left = 10
        top = 10
        width = 280
        height = 280
        camera_distance = 6
    GameView3D standard:
        left = 310
        top = 10
        width = 280
        height = 280
    GameView3D far:
        left = 610
        top = 10
        width = 280
        height = 280
        camera_distance = 40
        fov_deg = 30
FM
form_project cameras "$T/cameras.fm"
start cameras
sleep 0.5
import -window "$WID" "$T/cameras.png"
stop_app
"$RENDER" "$T/cameras/forms/Main/Main.fm" "$T/cameras.ref.png"
/usr/bin/python3 - "$T/cameras.png" "$T/cameras.ref.png" <<'PY'
import sys
from PIL import Image, ImageChops
live, ref = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
if live.size != ref.size:
    sys.exit(f"FAIL: the window is {live.size}, the form {ref.size}")
# Each view between its caption box and its name tag: the ground grid and axes its camera sees.
views = {"near": 10, "standard": 310, "far": 610}
crops = {}
for name, left in views.items():
    box = (left + 4, 52, left + 276, 262)
    a, b = live.crop(box), ref.crop(box)
    diff = ImageChops.difference(a, b)
    bad = sum(1 for p in diff.getdata() if max(p) > 2)
    if bad:
        sys.exit(f"FAIL: {name}: {bad} pixels differ from tolva-render")
    crops[name] = a
for x, y in (("near", "standard"), ("standard", "far"), ("near", "far")):
    if not ImageChops.difference(crops[x], crops[y]).getbbox():
        sys.exit(f"FAIL: {x} and {y} show the same picture")
print("PASS GameView3D cameras follow camera_distance and fov_deg")
PY
echo PASS
