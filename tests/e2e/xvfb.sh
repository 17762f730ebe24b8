#!/bin/sh
# Runs a command under an X server of its own (1280 x 800). The server picks its display number
# itself (-displayfd), so runs in parallel never race for the same one.
set -eu
T=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$T/display" 2>/dev/null &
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
