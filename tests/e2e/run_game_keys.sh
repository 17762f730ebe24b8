#!/bin/sh
# A running project whose form holds a 2D game view beside a Device, with real keys held down
# under an X server that repeats them: a held R resets the game once, however often the key
# repeats, and once the Device has been clicked it keeps the keys (a held W is one key_down and
# one key_up for it, and nothing for the game). Run under an X server from the checkout root:
#   tests/e2e/xvfb.sh tests/e2e/run_game_keys.sh
set -eu
BIN=${TOLVA_E2E_BIN:-build/bin/TolvaRuntime}
T=$(mktemp -d)
FORM=
. "$(dirname "$0")/lib.sh"
unset TOLVA_SCRIPTED_INPUT
XEV_PID=
trap '[ -z "$XEV_PID" ] || kill "$XEV_PID" 2>/dev/null || true; cleanup' EXIT
cp -r tests/fixtures/run/game_keys "$T/p"
run_project "$T/p"
# A second client listens to the keys the X server sends the window, repeats included.
stdbuf -oL xev -id "$WID" -event keyboard > "$T/xev" 2>&1 &
XEV_PID=$!

# hold KEY: keeps KEY down until the X server has repeated it five times, then lets it go.
hold() {
  before=$(grep -c "^KeyPress" "$T/xev" || true)
  xdotool keydown "$1"
  n=0
  until [ "$(grep -c "^KeyPress" "$T/xev" || true)" -ge $((before + 6)) ]; do
    n=$((n + 1))
    [ "$n" -le 600 ] || { xdotool keyup "$1"; fail "the X server never repeated $1"; }
    sleep 0.05
  done
  xdotool keyup "$1"
}

# The pointer rests on the form beside both controls: the keys go to the window and no control
# has taken them.
xdotool mousemove --window "$WID" 300 250 click 1
# Shift (which the form ignores) until the listener has seen a key.
n=0
until grep -qF "Shift_L" "$T/xev"; do
  n=$((n + 1)); [ "$n" -le 600 ] || fail "the listener never saw a key"
  xdotool key shift
  sleep 0.05
done
hold r
wait_for "$T/err" "trigger reset"
# The Device takes the keys from here on; its key_up of W comes after everything sent before.
xdotool mousemove --window "$WID" 50 250 click 1
hold w
wait_for "$T/err" "pump key_up w"
stop_app
resets=$(grep -c "^trigger reset" "$T/err" || true)
[ "$resets" -eq 1 ] || fail "a held R reset the game $resets times"
downs=$(grep -c "^pump key_down w" "$T/err" || true)
[ "$downs" -eq 1 ] || fail "a held W gave the Device $downs key_down events"
echo PASS
