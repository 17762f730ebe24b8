#!/bin/sh
# Runs a command under an X server of its own (1280 x 800). The server picks its display number
# itself (-displayfd), so runs in parallel never race for the same one.
set -eu
T=$(mktemp -d)
# With XVFB_CORE_FONTS=1 the server also has scalable core fonts (DejaVu Sans, WenQuanYi), which
# the system's message boxes draw with; without them no such box can show and the runtime writes
# its boxes' texts to the error stream instead.
FP=
if [ "${XVFB_CORE_FONTS:-}" = 1 ]; then
  mkdir "$T/fonts"
  ln -s /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$T/fonts/DejaVuSans.ttf"
  ln -s /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$T/fonts/wqy-microhei.ttc"
  printf '%s\n' 3 \
    ':0:wqy-microhei.ttc -wenquanyi-micro hei-medium-r-normal--0-0-0-0-p-0-iso10646-1' \
    'DejaVuSans.ttf -misc-dejavu sans-medium-r-normal--0-0-0-0-p-0-iso10646-1' \
    'DejaVuSans.ttf -misc-dejavu sans-medium-r-normal--0-0-0-0-p-0-iso8859-1' > "$T/fonts/fonts.dir"
  FP="-fp $T/fonts,built-ins"
fi
# shellcheck disable=SC2086
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp $FP 3>"$T/display" 2>/dev/null &
XPID=$!
trap 'kill "$XPID" 2>/dev/null || true; rm -rf "$T"' EXIT
n=0
until [ -s "$T/display" ]; do
  n=$((n + 1))
  [ "$n" -le 600 ] || { echo "xvfb.sh: the X server did not start" >&2; exit 1; }
  sleep 0.05
done
DISPLAY=:$(head -n 1 "$T/display")
export DISPLAY
"$@"
