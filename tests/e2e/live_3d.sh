#!/bin/sh
# The 3D views of a running program's window: for a Scene3D form, robot arms, an AIObserver
# network and game 3D views, the live window's picture equals, inside each view's rectangle,
# what tolva-render draws for the same form (and is not the view's placeholder); a glTF model
# with an embedded PNG texture shows its texture. Run under an X server from the checkout root:
#   tests/e2e/xvfb.sh tests/e2e/live_3d.sh
set -eu
MODELS=${MODELS:-/usr/share/assimp/models/glTF2}
. "$(dirname "$0")/lib.sh"
F=tests/fixtures/forms
# The log is written beside the executable: a link of our own keeps each run's log apart.
own_program


# shoot NAME [once]: runs project NAME until its window has drawn a settled picture (with
# "once": a picture a second after the first frame), writes it to $T/NAME.live.png and ends the
# run.
shoot() {
  rm -f "$T/TolvaRuntime.log"
  "$T/TolvaRuntime" "$T/$1" > "$T/out" 2> "$T/err" &
  APP_PID=$!
  wait_for "$T/TolvaRuntime.log" "first frame presented ("
  WID=$(xdotool search --sync --pid "$APP_PID" | head -n 1)
  import -window "$WID" "$T/a.png"
  n=0
  [ "${2:-}" != once ] || { sleep 1; import -window "$WID" "$T/$1.live.png"; }
  while [ "${2:-}" != once ]; do
    sleep 0.2
    import -window "$WID" "$T/$1.live.png"
    "$RENDER" --compare "$T/a.png" "$T/$1.live.png" --tolerance 0 > /dev/null && break
    mv "$T/$1.live.png" "$T/a.png"
    n=$((n + 1))
    [ "$n" -le 100 ] || { echo "FAIL: $1: the window's picture never settled" >&2; exit 1; }
  done
  if grep -q "3D view .* not drawn" "$T/TolvaRuntime.log"; then
    echo "FAIL: $1: a 3D view was not drawn" >&2
    grep "3D view" "$T/TolvaRuntime.log" >&2
    exit 1
  fi
  stop_app
}

# same A B LEFT TOP WIDTH HEIGHT: the rectangle of the two pictures is the same within 2 per
# channel; different A B ... succeeds when it is not.
region() {
  /usr/bin/python3 - "$@" <<'PY'
import sys
from PIL import Image, ImageChops
mode, a, b = sys.argv[1:4]
x, y, w, h = (int(v) for v in sys.argv[4:8])
ia, ib = (Image.open(p).convert("RGB").crop((x, y, x + w, y + h)) for p in (a, b))
diff = ImageChops.difference(ia, ib)
bad = sum(1 for px in diff.getdata() if max(px) > 2)
if mode == "same" and bad:
    print(f"{bad} pixels of {w}x{h} differ (max delta {max(max(p) for p in diff.getdata())})", file=sys.stderr)
sys.exit(0 if (bad == 0) == (mode == "same") else 1)
PY
}

# check NAME LEFT TOP WIDTH HEIGHT: the live picture against tolva-render of the same form in
# that rectangle, drawn at the level the window's views draw at on this device, and the view
# there is a rendered 3D picture, not the software one.
check() {
  name=$1
  shift
  "$RENDER" "$T/$name/forms/Main/Main.fm" "$T/$name.ref.png" --quality auto
  "$RENDER" "$T/$name/forms/Main/Main.fm" "$T/$name.no3d.png" --no-3d
  region same "$T/$name.ref.png" "$T/$name.live.png" "$@" ||
    { cp "$T/$name.live.png" "/tmp/live_3d_$name.png"; echo "FAIL: $name differs from tolva-render at $* (kept /tmp/live_3d_$name.png)" >&2; exit 1; }
  region different "$T/$name.ref.png" "$T/$name.no3d.png" "$@" ||
    { echo "FAIL: $name: tolva-render shows no 3D picture at $*" >&2; exit 1; }
}

form_project scene "$F/scene_boxes.fm"
shoot scene
check scene 0 0 480 280
echo "PASS Scene3D"

# Scene3D screenshots from a form handler of the running program: a plain and an annotated
# picture, a segmentation with its legend, and the refusals of bad arguments.
form_project shot "$F/scene_boxes.fm"
cat > "$T/shot/forms/Main/Main.py" <<'PY'
class Main(Form):
    def btn1_click(self):
        print("CLICKED")
        plain = self.s1.screenshot("shots/plain.png", view="iso")
        shot = self.s1.screenshot("shots/shot.png", view="iso", annotate=True)
        print("SHOT " + shot["path"] + " " + str(shot["size"][0]) + "x" + str(shot["size"][1]) + " " + plain["path"])
        seg = self.s1.screenshot("shots/seg.png", segmentation=True)
        print("LEGEND " + " ".join([k["name"] + "=" + k["color"] for k in seg["legend"]]))
        try:
            self.s1.screenshot("shots/bad.png", width=800)
        except Exception as e:
            print("REFUSED " + str(e))
        try:
            self.s1.screenshot("shots/bad.png", view="bottom")
        except Exception as e:
            print("REFUSED " + str(e))
        try:
            self.s1.screenshot("shots/bad.png", projection="fisheye")
        except Exception as e:
            print("REFUSED " + str(e))
        try:
            self.s1.screenshot("")
        except Exception as e:
            print("REFUSED " + str(e))
PY
"$T/TolvaRuntime" "$T/shot" > "$T/out" 2> "$T/err" &
APP_PID=$!
wait_for "$T/TolvaRuntime.log" "first frame presented ("
WID=$(xdotool search --sync --pid "$APP_PID" | head -n 1)
# The button (300, 288, 120 x 28) is clicked until its handler runs: the first click may come
# before the window takes input.
n=0
until grep -q '^CLICKED' "$T/err"; do
  n=$((n + 1))
  [ "$n" -le 20 ] || { echo "FAIL: the handler never ran" >&2; cat "$T/err" >&2; exit 1; }
  xdotool mousemove --window "$WID" 360 302 click 1
  sleep 0.5
done
wait_for "$T/err" "REFUSED screenshot"
stop_app
shot_line=$(grep '^SHOT ' "$T/err")
set -- $shot_line
[ "$3" = 480x280 ] || { echo "FAIL: screenshot size $3" >&2; exit 1; }
[ -f "$2" ] && [ -f "$4" ] || { echo "FAIL: no picture at $2 / $4" >&2; exit 1; }
cp "$2" "$T/shot.png"
cp "$4" "$T/plain.png"
# The annotated picture adds the scale bar at the bottom left and the grid over the ground.
region different "$T/plain.png" "$T/shot.png" 16 250 40 12 || { echo "FAIL: no scale bar" >&2; exit 1; }
grep -q '^LEGEND b1=#[0-9a-f]\{6\} b2=#[0-9a-f]\{6\} pump1=#[0-9a-f]\{6\}$' "$T/err" ||
  { echo "FAIL: legend" >&2; grep LEGEND "$T/err" >&2; exit 1; }
for want in "width 和 height 要一起给，或者都不给" "视角要写成 front、back、side、left、top 或 iso，得到 bottom" \
            "projection 要写成 perspective 或 orthographic，得到 fisheye" "screenshot 要一个文件名"; do
  grep -q "^REFUSED .*$want" "$T/err" || { echo "FAIL: no refusal \"$want\"" >&2; grep REFUSED "$T/err" >&2; exit 1; }
done
echo "PASS Scene3D screenshot"

form_project robot "$F/view_robot.fm"
shoot robot
check robot 10 10 420 320
check robot 440 10 410 320
echo "PASS RobotArm3D"

# The network view without its propagation animation, so that a picture can settle.
form_project observer "$F/observer.fm"
sed -i 's/^        target = m1$/        target = m1\n        animate_propagation = false/' "$T/observer/forms/Main/Main.fm"
shoot observer
check observer 10 120 780 350
echo "PASS AIObserver"

# Game views are drawn by their software painter on the 2D canvas. In a running program each
# has its game world (camera, bodies, the frame count in its caption), which tolva-render does
# not simulate, so the picture is checked for what the painter draws: the ground grid with its
# three axes, in every view.
form_project game "$F/view_game3d.fm"
shoot game once
for rect in "10 45 420 245" "440 45 220 245" "670 45 220 135"; do
  /usr/bin/python3 - "$T/game.live.png" $rect <<'PY' || { echo "FAIL: game view at $rect shows no ground and axes" >&2; exit 1; }
import sys
from PIL import Image
x, y, w, h = (int(v) for v in sys.argv[2:6])
px = list(Image.open(sys.argv[1]).convert("RGB").crop((x, y, x + w, y + h)).getdata())
def near(c):
    return sum(1 for p in px if all(abs(a - b) <= 40 for a, b in zip(p, c)))
# Axis colours: red 0xEF4444, green 0x22C55E, blue 0x3B82F6.
sys.exit(0 if all(near(c) >= 5 for c in ((0xEF, 0x44, 0x44), (0x22, 0xC5, 0x5E), (0x3B, 0x82, 0xF6))) else 1)
PY
done
echo "PASS GameView3D"

# A textured glTF model (Debian's assimp test models): the PNG embedded in its binary glTF
# reaches the live picture.
form_project model "$F/scene_boxes.fm"
# A running program reads the form's files below the project folder, tolva-render below the
# form file's folder.
for d in "$T/model/models" "$T/model/forms/Main/models"; do
  mkdir -p "$d"
  cp "$MODELS/BoxTextured-glTF-Binary/BoxTextured.glb" "$d/box.glb"
done
cat > "$T/model/forms/Main/Main.fm" <<'FM'
Form Main:
    width = 320
    height = 240
    Scene3D s1:
        left = 0
        top = 0
        width = 320
        height = 240
        Model box:
            source = "models/box.glb"
            scale = [2, 2, 2]
FM
shoot model
check model 0 0 320 240
/usr/bin/python3 - "$T/model.live.png" <<'PY' || { echo "FAIL: the model's texture is not shown" >&2; exit 1; }
import sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("RGB").crop((60, 40, 260, 200))
# The texture's picture: a blue sky over green hills on a grey-white ground.
blue = sum(1 for r, g, b in img.getdata() if b > 120 and b > r + 60 and b > g + 30)
green = sum(1 for r, g, b in img.getdata() if g > 80 and g > r + 30 and g > b + 40)
sys.exit(0 if blue > 500 and green > 500 else 1)
PY
echo "PASS textured model"
