#!/bin/sh
# The demo project end to end in a real window: it opens, its first picture equals the
# reference, a click on 启动 runs its handler (the 3D view of the station follows the falling
# tank level), typed text reaches the text box and is written as
# the setpoint, the detail form opens and closes, and closing the main window ends the run
# cleanly. Run under an X server from the checkout root:
#   xvfb-run -a tests/e2e/demo.sh [--published] [--update-ref] [--update-docs] [--shot OUT.png]
# --published runs the demo published as one program; --update-ref rewrites the reference
# picture and --update-docs the README's screenshot; --shot only writes the first picture to OUT.
set -eu
REF=tests/e2e/reference/demo_main.png
published=0
mode=test
shot_out=
while [ $# -gt 0 ]; do
  case $1 in
    --published) published=1 ;;
    --update-ref) mode=ref ;;
    --update-docs) mode=docs ;;
    --shot) mode=shot; shot_out=$2; shift ;;
    *) echo "demo.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
. "$(dirname "$0")/lib.sh"
here=$(dirname "$0")

# The run's log is written beside its executable: a program of our own in $T keeps it apart.
if [ "$published" = 1 ]; then
  "$BIN" --publish examples/demo "$T/TolvaRuntime" > "$T/publish.out" 2>&1 || { cat "$T/publish.out" >&2; exit 1; }
  # The program is the runtime's code and the project, without the runtime's debug information
  # (a sanitized runtime keeps its own, which the sanitizers' reports read, and weighs more).
  if [ "${TOLVA_E2E_SANITIZED:-}" != 1 ]; then
    size=$(stat -c %s "$T/TolvaRuntime")
    [ "$size" -lt 41943040 ] || { echo "FAIL: the published program is $size bytes (40 MB at most)" >&2; exit 1; }
    if readelf -S "$T/TolvaRuntime" 2>/dev/null | grep -q '\.debug_info'; then
      echo "FAIL: the published program carries debug information" >&2
      exit 1
    fi
  fi
  set -- "$T/TolvaRuntime"
else
  own_program
  set -- "$T/TolvaRuntime" examples/demo
fi
LOG=$T/TolvaRuntime.log
"$@" > "$T/out" 2> "$T/err" &
APP_PID=$!
wait_for "$LOG" "first frame presented ("
WID=$(xdotool search --sync --pid "$APP_PID" | head -n 1)
[ "$mode" = shot ] || echo "PASS window"

# shot FILE: the main window's picture.
shot() { import -window "$WID" "$1"; }

# region_changed BEFORE AFTER LEFT TOP WIDTH HEIGHT: the area differs between the pictures.
region_changed() {
  /usr/bin/python3 - "$@" <<'PY'
import sys
from PIL import Image, ImageChops
a, b = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
x, y, w, h = (int(v) for v in sys.argv[3:7])
sys.exit(0 if ImageChops.difference(a.crop((x, y, x + w, y + h)), b.crop((x, y, x + w, y + h))).getbbox() else 1)
PY
}

# wait_region BEFORE LEFT TOP WIDTH HEIGHT: until a new picture differs from BEFORE there.
wait_region() {
  n=0
  until shot "$T/now.png" && region_changed "$1" "$T/now.png" "$2" "$3" "$4" "$5"; do
    n=$((n + 1))
    [ "$n" -le 300 ] || { echo "FAIL: nothing changed at $2,$3 ${4}x$5" >&2; exit 1; }
    sleep 0.1
  done
}

# The first point values arrive with the poller's first round, just after the first frame.
settle "$T/main.png"
case $mode in
  shot) cp "$T/main.png" "$shot_out"; stop_app; exit 0 ;;
  ref) cp "$T/main.png" "$REF"; echo "wrote $REF" ;;
  docs) mkdir -p docs; cp "$T/main.png" docs/demo.png; echo "wrote docs/demo.png" ;;
esac
"$RENDER" --compare "$REF" "$T/main.png" || { cp "$T/main.png" /tmp/demo_main.actual.png; echo "FAIL: first frame (kept /tmp/demo_main.actual.png)" >&2; exit 1; }
echo "PASS first frame equals the reference"

# 启动 (left 20, top 300, 100 x 32): the handler writes the pump's run point, whose LED and state
# label change; the script's print is the run's own record of it.
xdotool mousemove --window "$WID" 70 316 click 1
wait_for "$T/err" "水泵已启动"
wait_region "$T/main.png" 250 304 200 28
wait_region "$T/main.png" 370 56 40 36
echo "PASS click changes the label"

# The running pump drains the tank: the water of the 3D station view (left 480, top 244,
# 220 x 180), bound to the same level point as the tank gauge, goes down.
wait_region "$T/main.png" 480 244 220 180
echo "PASS the 3D view follows the tank level"

# The setpoint box (left 370, top 200): select its text, type a new value and write it; the
# digital display bound to the setpoint point shows it.
xdotool mousemove --window "$WID" 420 214 click 1
xdotool key --window "$WID" ctrl+a
xdotool type --window "$WID" --delay 20 "3.5"
wait_region "$T/main.png" 370 200 100 28
xdotool mousemove --window "$WID" 540 214 click 1
wait_for "$T/err" "设定值已写入：3.5"
wait_region "$T/main.png" 370 104 200 80
echo "PASS typed text appears"

# 详情… (left 20, top 350) opens the detail form; its 关闭 button closes it again.
xdotool mousemove --window "$WID" 70 366 click 1
# The detail form's window: the run's other window.
n=0
until DWID=$(xdotool search --pid "$APP_PID" | grep -vx "$WID" | head -n 1) && [ -n "$DWID" ]; do
  n=$((n + 1)); [ "$n" -le 600 ] || { echo "FAIL: the detail form did not open" >&2; exit 1; }
  sleep 0.05
done
n=0
until [ "$(grep -c 'first frame presented (' "$LOG")" -ge 2 ]; do
  n=$((n + 1)); [ "$n" -le 600 ] || { echo "FAIL: the detail form was not drawn" >&2; exit 1; }
  sleep 0.05
done
xdotool mousemove --window "$DWID" 70 156 click 1
n=0
while xdotool search --pid "$APP_PID" --onlyvisible | grep -qx "$DWID"; do
  n=$((n + 1)); [ "$n" -le 300 ] || { echo "FAIL: the detail form stayed open" >&2; exit 1; }
  sleep 0.1
done
echo "PASS second form opens and closes"

# Each window says what draws it: the main window's 3D view names the 3D device; the detail
# form has none. No Windows adapter is named, on the output or in the log.
cat "$T/out" "$T/err" | grep '^渲染：' > "$T/renderer" || true
[ "$(wc -l < "$T/renderer")" = 2 ] || { echo "FAIL: not one renderer line per window" >&2; cat "$T/renderer" >&2; exit 1; }
head -n 1 "$T/renderer" | grep -q '，3D：.\+（自动回退关闭）$' ||
  { echo "FAIL: the main window's line does not name the 3D device" >&2; cat "$T/renderer" >&2; exit 1; }
sed -n 2p "$T/renderer" | grep -qv '3D：' ||
  { echo "FAIL: the detail window names a 3D device" >&2; cat "$T/renderer" >&2; exit 1; }
if grep -q 'renderer ready: .*(WARP)' "$LOG"; then echo "FAIL: the log names a Windows adapter" >&2; exit 1; fi
echo "PASS each window names what draws it"

# Closing the main window as a window manager does ends the run.
/usr/bin/python3 "$here/wm_close.py" "$WID"
rc=0
wait "$APP_PID" || rc=$?
APP_PID=
[ "$rc" = 0 ] || { echo "FAIL: the run exited with $rc" >&2; cat "$T/err" >&2; exit 1; }
wait_for "$LOG" "run ended (exit code 0)"
echo "PASS clean exit"
