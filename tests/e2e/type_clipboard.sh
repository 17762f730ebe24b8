#!/bin/sh
# Typing and the clipboard in hello.fm: "ab" typed into txtName is "ab" (text comes once per
# key), Control+V appends the clipboard's "好", and Control+A, Control+C in the password box
# leaves the clipboard as it was. Run under an X server from the checkout root:
# xvfb-run -a tests/e2e/type_clipboard.sh
set -eu
FORM=${FORM:-tests/fixtures/forms/hello.fm}
. "$(dirname "$0")/lib.sh"
BIN=${TOLVA_E2E_BIN:-build/bin/tolva-window}

start_app --dump-state
xdotool windowfocus --sync "$WID"
xdotool mousemove --window "$WID" 120 126 click 1
xdotool type --delay 20 ab
barrier 481
printf 好 | xclip -quiet -selection clipboard -t UTF8_STRING > /dev/null 2>&1 &
XCLIP_PID=$!
n=0
until [ "$(xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null)" = 好 ]; do
  n=$((n + 1)); [ "$n" -le 1200 ] || { echo "FAIL: xclip does not hold the clipboard" >&2; exit 1; }
  sleep 0.05
done
xdotool key ctrl+v
xdotool mousemove --window "$WID" 340 126 click 1
xdotool type --delay 20 secret
xdotool key ctrl+a ctrl+c
barrier 482
clip=$(xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null || true)
stop_app
state=$(tail -n 1 "$T/out")
/usr/bin/python3 - "$state" "$clip" <<'PY'
import json, sys
state, clip = json.loads(sys.argv[1]), sys.argv[2]
texts = {c["name"]: c.get("text") for c in state["controls"]}
errors = []
if texts.get("txtName") != "ab好":
    errors.append(f"txtName is {texts.get('txtName')!r}, not 'ab好'")
if texts.get("txtPwd") != "secret":
    errors.append(f"txtPwd is {texts.get('txtPwd')!r}, not 'secret'")
if clip != "好":
    errors.append(f"the clipboard holds {clip!r} after copying in the password box")
for e in errors:
    print("FAIL: " + e, file=sys.stderr)
sys.exit(1 if errors else 0)
PY
echo PASS
