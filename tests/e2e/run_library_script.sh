#!/bin/sh
# A project's form script uses library modules the program carries compiled, reads through a
# metaclass and splits lines by keyword; a real click shows the results on the error stream.
# Run under an X server from the checkout root: xvfb-run -a tests/e2e/run_library_script.sh
set -eu
. "$(dirname "$0")/lib.sh"
run_project tests/fixtures/run/library_script
click_until "$T/err" "Reading(tag='FT101', value=0.5)" 70 126
wait_for "$T/err" "['温度\r\n', '压力\n']"
grep -qF "元类属性 Pump / 动态 speed / HIGH / Reading(tag='FT101', value=0.5)" "$T/err" ||
  fail "the metaclass reads are not Python's: $(cat "$T/err")"
stop_app
echo PASS
