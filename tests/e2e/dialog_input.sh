#!/bin/sh
# The generated input dialog (ok and cancel, the message at left 24 with width 392, the default
# text in the focused input box) and a warning box as their reference pictures, and a refused
# description's message.
set -eu
BIN=${TOLVA_E2E_BIN:-build/bin/tolva-window}
RENDER=${TOLVA_E2E_RENDER:-$(dirname "$BIN")/tolva-render}
export FONTCONFIG_FILE=${FONTCONFIG_FILE:-tests/fonts/fonts.conf}
export SDL_VIDEODRIVER=offscreen
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
"$BIN" tests/fixtures/forms/hello.fm --dialog tests/fixtures/dialogs/input.json \
  --screenshot "$T/d.png" --quit-after-ms 500 > "$T/out"
"$RENDER" --compare tests/vesk-runtime/desktop_body/reference/dialog_input.png "$T/d.png"
# A warning box: the white mark on the whole amber disc.
"$BIN" tests/fixtures/forms/hello.fm --dialog tests/fixtures/dialogs/warning.json \
  --screenshot "$T/w.png" --quit-after-ms 500 > "$T/out"
"$RENDER" --compare tests/vesk-runtime/desktop_body/reference/dialog_warning.png "$T/w.png"
printf '{"buttons":[]}' > "$T/empty.json"
if "$BIN" tests/fixtures/forms/hello.fm --dialog "$T/empty.json" > "$T/out" 2> "$T/err"; then
  echo "FAIL: an empty button list was accepted" >&2
  exit 1
fi
grep -qxF "对话框至少要一个按钮" "$T/err" || { echo "FAIL: $(cat "$T/err")" >&2; exit 1; }
echo PASS
