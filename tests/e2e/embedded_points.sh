#!/bin/sh
# A running project in a real window whose form shows another form in a Panel and has points
# bound to its own title and to the states of a Scene3D node: the window's title follows its
# point, the node's states hold the converted values, the form in the panel has no window of its
# own (a query says it is not open, its live screenshot fails) while its history Trend loads its
# older samples and its offscreen picture has the panel's size, and the offscreen picture of the
# host shows it in the panel. Run under an X server from the checkout root:
#   tests/e2e/xvfb.sh tests/e2e/embedded_points.sh
set -eu
. "$(dirname "$0")/lib.sh"
export TOLVA_SCRIPTED_INPUT=1
cp -r tests/fixtures/run/embedded_points "$T/p"
# Three samples of the panel form's history Trend, from the last five minutes.
mkdir "$T/p/.runtime"
now=$(date +%s)
sqlite3 "$T/p/.runtime/history.db" "create table samples(form, trend, series, time, value);
  insert into samples values ('Sub','tr','温度',$((now - 300)),20),('Sub','tr','温度',$((now - 200)),21),
  ('Sub','tr','温度',$((now - 100)),22);"
studio_tcp_run "$T/p"
cat > "$T/steps.jsonl" <<STEPS
{"poll": {"kind": "query", "seq": 1, "form": "Sub"}, "until": {"kind": "query_reply", "seq": 1, "ok": true, "open": false, "renderer": null, "texts": {"lbl": "42"}}, "within_ms": 30000, "skip": ["status", "output"]}
{"poll": {"kind": "query", "seq": 5, "form": "Sub"}, "until": {"kind": "query_reply", "seq": 5, "trends": {"tr": {"loading": false, "series": {"温度": {"history": 3}}}}}, "within_ms": 15000, "skip": ["status", "output"]}
{"poll": {"kind": "query", "seq": 2, "form": "Main"}, "until": {"kind": "query_reply", "seq": 2, "title": "二号线 运行中", "props": {"pump": {"alarm": true, "speed": 42.0}}}, "within_ms": 15000, "skip": ["status", "output"]}
{"send": {"kind": "screenshot", "seq": 3, "form": "Sub", "live": true, "path": "$T/none.png", "inline": false}}
{"expect": {"kind": "screenshot_reply", "seq": 3, "ok": false, "source": "runtime_frame", "error": "Window is not open"}, "skip": ["status", "output"]}
{"send": {"kind": "screenshot", "seq": 6, "form": "Sub", "path": "$T/sub.png", "inline": false}}
{"expect": {"kind": "screenshot_reply", "seq": 6, "ok": true, "source": "offscreen_preview"}, "skip": ["status", "output"]}
{"send": {"kind": "screenshot", "seq": 4, "form": "Main", "path": "$T/main.png", "inline": false}}
{"expect": {"kind": "screenshot_reply", "seq": 4, "ok": true, "source": "offscreen_preview", "width": 400, "height": 300}, "skip": ["status", "output"]}
STEPS
python3 tests/studio/client.py --launch-result "$T/lr.fm" "$T/steps.jsonl" > "$T/client" 2>&1 ||
  { cat "$T/client" "$T/err" >&2; exit 1; }
# The window's own title follows its point (the form's design title is "等待点位").
WID=$(xdotool search --sync --pid "$APP_PID" | head -n 1)
n=0
until xwininfo -id "$WID" | grep -qF '"二号线 运行中"'; do
  n=$((n + 1)); [ "$n" -le 200 ] || { echo "FAIL: the window's title is not its point's" >&2; xwininfo -id "$WID" >&2; exit 1; }
  sleep 0.05
done
[ -z "${TOLVA_E2E_KEEP:-}" ] || cp "$T/main.png" "$T/sub.png" "$TOLVA_E2E_KEEP"
/usr/bin/python3 - "$T/main.png" "$T/sub.png" <<'PY' || exit 1
import sys
from PIL import Image
main, sub = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
def red(px): return px[0] > 200 and px[1] < 60 and px[2] < 60
bad = []
# The host's picture holds the form of the panel (red) right of the 3D view, on white: read
# below the panel form's Trend, whose grid lines move with the samples it holds by then.
if not red(main.getpixel((375, 175))): bad.append("no panel form in the host picture: %s" % (main.getpixel((375, 175)),))
if main.getpixel((100, 260)) != (255, 255, 255): bad.append("the host is not white below: %s" % (main.getpixel((100, 260)),))
# The panel's form on its own is drawn at the panel's size.
if sub.size[0] < 170 or sub.size[1] < 150: bad.append("panel form picture is %dx%d" % sub.size)
if not red(sub.getpixel((sub.size[0] - 10, sub.size[1] - 10))): bad.append("panel form picture is not the red form")
for b in bad: print("FAIL:", b, file=sys.stderr)
sys.exit(1 if bad else 0)
PY
echo PASS
