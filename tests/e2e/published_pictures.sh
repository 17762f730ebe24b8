#!/bin/sh
# A form draws the pictures of its project and no file of the host, run from its folder and as
# a published program: a picture outside the asset folders is packed and drawn (it once went
# missing from the program without a word), one named by an absolute path or by "../" is never
# drawn (both once loaded the host's file), and publishing names what it could not pack. Run
# under an X server from the checkout root:
#   xvfb-run -a tests/e2e/published_pictures.sh
set -eu
. "$(dirname "$0")/lib.sh"
unset TOLVA_HOST_SUBPROCESS

convert -size 40x40 xc:'#ff0000' "$T/red.png"
convert -size 40x40 xc:'#00ff00' "$T/green.png"
cat > "$T/form.fm" <<FM
Form Main:
    width = 200
    height = 80
    Image inside:
        source = "res/red.png"
        left = 10
        top = 10
        width = 40
        height = 40
    Image absolute:
        source = "$T/green.png"
        left = 70
        top = 10
        width = 40
        height = 40
    Image parent:
        source = "../../../green.png"
        left = 130
        top = 10
        width = 40
        height = 40
FM
form_project pics "$T/form.fm"
mkdir -p "$T/pics/res"
cp "$T/red.png" "$T/pics/res/red.png"

# pixel FILE X Y: the colour at (X, Y) as RRGGBB.
pixel() {
  convert "$1" -crop "1x1+$2+$3" -depth 8 -format '%[hex:p{0,0}]' info: | cut -c1-6
}

# check NAME PROGRAM [ARGS...]: the window of the program shows the packed picture and neither
# host picture.
check() {
  name=$1
  shift
  log=$1.log
  rm -f "$log"
  "$@" > "$T/out" 2> "$T/err" &
  APP_PID=$!
  wait_for "$log" "first frame presented ("
  WID=$(xdotool search --sync --pid "$APP_PID" | head -n 1)
  settle "$T/$name.png"
  [ "$(pixel "$T/$name.png" 30 30)" = FF0000 ] || fail "$name: the project's picture is not drawn ($(pixel "$T/$name.png" 30 30))"
  for x in 90 150; do
    [ "$(pixel "$T/$name.png" $x 30)" != 00FF00 ] || fail "$name: a host picture is drawn at x $x"
  done
  stop_app
  echo "PASS $name"
}

own_program
check folder "$T/TolvaRuntime" "$T/pics"
"$BIN" --publish "$T/pics" "$T/pub/pics" > "$T/publish.out" 2>&1 || { cat "$T/publish.out" >&2; exit 1; }
FAIL_SHOW=publish.out
grep -qF "警告：窗体 Main 的 absolute.source（$T/green.png）不是工程里的相对路径，没有打包" "$T/publish.out" ||
  fail "publishing did not name the absolute picture"
grep -qF "警告：窗体 Main 的 parent.source（../../../green.png）不是工程里的相对路径，没有打包" "$T/publish.out" ||
  fail "publishing did not name the picture out of the project"
FAIL_SHOW=err
# The published program runs without the project folder, beside the host's pictures.
rm -rf "$T/pics"
cp "$T/green.png" "$T/pub/green.png"
check published "$T/pub/pics"
