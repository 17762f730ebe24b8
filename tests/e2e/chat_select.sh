#!/bin/sh
# Selecting text in an AIChat's transcript in a real window: a drag from the left of the
# assistant's first line to the right of its second selects both paragraphs, which are drawn
# highlighted (compared with the reference drawn by tolva-render from the same pointer steps)
# and copied with Control+C; Control+A then selects the whole transcript.
# Run under an X server from the checkout root: tests/e2e/xvfb.sh tests/e2e/chat_select.sh
# The reference: FONTCONFIG_FILE=tests/fonts/fonts.conf tolva-render
# tests/fixtures/run/chat_select/forms/Main/Main.fm tests/e2e/reference/chat_select.png --input
# STEPS.json, the steps [{"draw":true},{"down":[15,64]},{"move":[300,83]},{"up":[300,83]}].
set -eu
REF=tests/e2e/reference
. "$(dirname "$0")/lib.sh"
run_project tests/fixtures/run/chat_select
xdotool windowfocus --sync "$WID" || true

# clip TEXT: until Control+C leaves TEXT on the clipboard (a key sent before the window takes
# input is lost, so the copy is asked again).
clip() {
  n=0
  until [ "$(xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null || true)" = "$1" ]; do
    n=$((n + 1))
    if [ "$n" -gt 100 ]; then
      echo "FAIL: the clipboard holds $(xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null || true), not $1" >&2
      exit 1
    fi
    xdotool key ctrl+c
    sleep 0.1
  done
}

# The drag, until the window shows its selection: a drag that reaches the window before it
# takes pointer input on a loaded machine is lost, so it is made again (five tries of 10 s).
tries=0
until [ -s "$T/matched" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 5 ]; then
    cp "$T/shot.png" /tmp/chat_select.actual.png 2>/dev/null || true
    echo "FAIL: the window never matched $REF/chat_select.png (kept /tmp/chat_select.actual.png)" >&2
    exit 1
  fi
  xdotool mousemove --window "$WID" 15 64 mousedown 1
  xdotool mousemove --window "$WID" 120 70
  xdotool mousemove --window "$WID" 300 83 mouseup 1
  n=0
  while [ "$n" -lt 100 ]; do
    if import -window "$WID" "$T/shot.png" && "$RENDER" --compare "$REF/chat_select.png" "$T/shot.png" > /dev/null 2>&1; then
      echo yes > "$T/matched"
      break
    fi
    n=$((n + 1))
    sleep 0.1
  done
done
clip "$(printf '第一行\nsecond line')"
xdotool key ctrl+a
clip "$(printf 'hello world\n第一行\nsecond line')"
stop_app
echo PASS
