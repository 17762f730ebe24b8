#!/bin/sh
# A real click on button1 of a running project reaches its script, whose output shows on the
# error stream. Run under an X server from the checkout root: xvfb-run -a tests/e2e/run_click.sh
set -eu
. "$(dirname "$0")/lib.sh"
run_project tests/fixtures/run/click
click_until "$T/err" "按下" 70 86
stop_app
echo PASS
