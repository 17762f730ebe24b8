#!/usr/bin/env bash
# The station project run twice by the program: the replies in order on the first run, the
# taught library in part_template.json, and the part found without teaching on the second.
#   project_run.sh TOLVARUNTIME SOURCE_DIR
set -euo pipefail
runtime=$1
src=$2
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
cp -r "$src/tests/fixtures/vision/station" "$T/s"
run() { SDL_VIDEODRIVER=offscreen TOLVA_SCRIPTED_INPUT=1 timeout 60 "$runtime" "$T/s" 2>&1 | grep -v '^渲染：'; }
fail() { echo "FAIL: $*"; echo "$out"; exit 1; }
line() { sed -n "${1}p" <<<"$out"; }

out=$(run)
[ "$(line 1 | jq -c .)" = '{"ok":true,"width":320,"height":240}' ] || fail "load_image"
[ "$(line 2)" = "尚未训练零件模板，请先框选零件并点击示教" ] || fail "trigger before teaching"
[ "$(line 3 | jq -c '[.ok, .name, .total_templates]')" = '[true,"gear",1]' ] || fail "teach"
[ "$(line 4 | jq -c .)" = '{"ok":true,"match_count":1}' ] || fail "trigger"
[ "$(line 5)" = "框选区域边缘特征太少，请把零件完整框入后再示教" ] || fail "teach on a flat area"
[ "$(line 6)" = "true" ] && [ "$(line 7)" = "false" ] || fail "rollbacks"
[ "$(line 8)" = "尚未标定，请先调用 calibrate(...)" ] || fail "pixel_to_mm"
keys=$(line 9 | jq -c keys_unsorted)
[ "$keys" = '["station","recipe","source","status","backend","calibrated_mm","trained_templates","ai_model","match_count","matches","measurements","codes","detections"]' ] || fail "status keys $keys"
[ "$(line 9 | jq -c '[.matches[0].x, .matches[0].y] | [.[0] - 119.5, .[1] - 109.5] | map(fabs < 3)')" = '[true,true]' ] || fail "found where taught (the centre of the taught region)"
[ "$(jq -c '[.templates[].name]' "$T/s/part_template.json")" = '["gear"]' ] || fail "template library"

out=$(run)
[ "$(line 2 | jq -c .)" = '{"ok":true,"match_count":1}' ] || fail "the library of the first run finds the part"
[ "$(line 6)" = "true" ] && [ "$(line 7)" = "false" ] || fail "rollbacks on the second run"
echo "project run: ok"
