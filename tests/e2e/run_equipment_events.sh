#!/bin/sh
# A project whose form starts pump1: the start handler prints the equipment's value as a number
# and its empty alarm as the empty text, then stops the pump through an action written with 假;
# the stop handler prints the state and closes the form. Runs offscreen on a copy of the
# fixture, so the run's own files stay out of the checkout. Script output reaches the runtime's
# error stream.
set -eu
BIN=${TOLVA_E2E_BIN:-build/bin/TolvaRuntime}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
cp -r tests/fixtures/run/equipment_events "$T/p"
SDL_VIDEODRIVER=offscreen TOLVA_SCRIPTED_INPUT=1 timeout 30 "$BIN" "$T/p" > "$T/out" 2>&1
printf '%s\n' 'pump1 start 1' 'pump1 alarm ""' 'pump1 stop "stopped"' > "$T/want"
if ! grep '^pump1 ' "$T/out" | diff "$T/want" -; then
  cat "$T/out"
  exit 1
fi
echo PASS
