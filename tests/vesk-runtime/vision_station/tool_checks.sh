#!/usr/bin/env bash
# tolva-vision on pictures: calibration records, codes of zint and qrencode pictures, and the
# measurements of the fixture pictures.
#   tool_checks.sh TOLVA_VISION SOURCE_DIR
set -euo pipefail
tool=$1
src=$2
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

[ "$("$tool" calibrate '[[0,0,0,0],[100,0,10,0],[0,100,0,10]]' | jq -c '.transform')" = '{"Affine":[0.1,0,0,0,0.1,0]}' ] || fail "affine"
[ "$("$tool" calibrate '[[0,0,0,0],[100,0,10,0],[0,100,0,10]]' | jq -c keys_unsorted)" = \
  '["revision","transform","z_min_mm","z_max_mm","control_rms_mm","checkpoint_max_mm","checkpoint_rms_mm"]' ] || fail "record keys"
[ "$("$tool" calibrate '[[0,0,0,0],[1,1,10,0],[2,2,0,10]]' 2>&1 || true)" = "标定失败: degenerate/collinear calibration points" ] || fail "collinear"
[ "$("$tool" calibrate '[[0,0,0,0],[1,1,10,0]]' 2>&1 || true)" = "标定失败: need at least 3 control points, got 2" ] || fail "two pairs"

if command -v zint >/dev/null && command -v qrencode >/dev/null; then
  zint -b 20 --notext -d 'ABC-123' --scale 2 -o "$T/c128.png" >/dev/null
  [ "$("$tool" codes "$T/c128.png" | jq -r '.[] | .symbology + ":" + .text')" = "Code128:ABC-123" ] || fail "Code 128"
  zint -b 8 --notext -d 'CODE-39' -o "$T/c39.png" >/dev/null
  [ "$("$tool" codes "$T/c39.png" | jq -r '.[] | .symbology + ":" + .text')" = "Code39:CODE-39" ] || fail "Code 39"
  qrencode -s 6 -o "$T/q.png" hello
  [ "$("$tool" codes "$T/q.png" | jq -r '[length, .[0].symbology, (.[0].text | startswith("QR_LOCATED ("))] | @csv')" = '1,"Qr",true' ] || fail "QR"
  convert -size 23x60 xc:white -fill black -draw 'rectangle 4,0 8,59' "$T/narrow.png"
  [ "$("$tool" codes "$T/narrow.png")" = "[]" ] || fail "narrow"
fi

pics=$src/tests/fixtures/vision
"$tool" measure "$pics/disc.png" circle "0,0,100,100" |
  jq -e '((.cx - 50.5) | fabs) < 0.5 and ((.cy - 50.5) | fabs) < 0.5 and ((.radius_px - 20) | fabs) < 1 and .center_mm == null' >/dev/null || fail "circle"
"$tool" measure "$pics/steps.png" edge_distance "10,40,80,20" | jq -e '((.distance_px - 40) | fabs) < 1' >/dev/null || fail "edge distance"
[ "$("$tool" measure "$pics/uniform.png" circle 2>&1 || true)" = "ROI 内边缘点不足，无法拟合圆" ] || fail "uniform circle"
[ "$("$tool" measure "$pics/steps.png" Circle "10,40,80,20" | jq -r .mode)" = "edge_distance" ] || fail "Circle"
echo "tool checks: ok"
