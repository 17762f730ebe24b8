#!/bin/sh
# The menu bar worked with the keyboard in a real window: Alt+F opens 文件(F) with its first row
# current, Down moves the highlight, Alt+R opens the 最近(R) submenu, Escape there closes the
# whole menu (Alt+F then opens it afresh on its first row), Enter chooses 打开(O) and, with the
# text box focused, Alt+F Alt+X choose 退出(X) without typing
# into the box; its handler ends the run. The two open
# states are compared with their reference pictures (drawn by tolva-render from the same keys).
# Run under an X server from the checkout root: tests/e2e/xvfb.sh tests/e2e/menu_keys.sh
# The references: FONTCONFIG_FILE=tests/fonts/fonts.conf tolva-render of the form with
# --open-menu menu:0 (and menu:0,3) and the input steps [{"key":"Down"},{"key":"Down"}].
set -eu
REF=tests/e2e/reference
. "$(dirname "$0")/lib.sh"
run_project tests/fixtures/run/menu_keys
# The pointer rests below the menus, so nothing but the keys moves the highlight.
xdotool mousemove --window "$WID" 100 245 click 1

# same REF SHOT: until the window's picture equals the reference.
same() {
  n=0
  until import -window "$WID" "$2" && "$RENDER" --compare "$1" "$2" > /dev/null 2>&1; do
    n=$((n + 1))
    if [ "$n" -gt 100 ]; then
      cp "$2" "/tmp/$(basename "$1" .png).actual.png"
      echo "FAIL: the window never matched $1 (kept /tmp/$(basename "$1" .png).actual.png)" >&2
      exit 1
    fi
    sleep 0.1
  done
}

xdotool key alt+f Down
same "$REF/menu_keys_open.png" "$T/open.png"
xdotool key alt+r Down
same "$REF/menu_keys_submenu.png" "$T/sub.png"
xdotool key Escape alt+f Down Return
wait_for "$T/err" "command open text="
# With the text box focused, the access keys open and choose but type nothing.
xdotool mousemove --window "$WID" 300 214 click 1
xdotool type ab
xdotool key alt+f alt+x
wait_for "$T/err" "command quit text="
grep -qxF "command quit text=ab" "$T/err" || { echo "FAIL: an access key was typed into the text box" >&2; cat "$T/err" >&2; exit 1; }
wait "$APP_PID" || { echo "FAIL: the run ended with an error" >&2; cat "$T/err" >&2; exit 1; }
APP_PID=
echo PASS
