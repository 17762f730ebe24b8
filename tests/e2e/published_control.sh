#!/bin/sh
# A project with a custom control, published as one program, in a real window: with either kind
# of script host the control's script runs as it does from the project folder. Its label shows
# what the script wrote (the picture equals the reference, which is the folder run's picture),
# the script's print arrives, and no control is isolated. Run under an X server from the
# checkout root:
#   xvfb-run -a tests/e2e/published_control.sh [--update-ref]
# --update-ref rewrites the reference picture from the run out of the project folder.
set -eu
REF=tests/e2e/reference/published_control.png
update=0
[ "${1:-}" = --update-ref ] && update=1
. "$(dirname "$0")/lib.sh"
unset TOLVA_HOST_SUBPROCESS

cp -r tests/fixtures/run/published_control "$T/project"
"$BIN" --publish "$T/project" "$T/pub/published_control" > "$T/publish.out" 2>&1 || { cat "$T/publish.out" >&2; exit 1; }
grep -qF "含 1 个扩展控件" "$T/publish.out" || { echo "FAIL: the control was not packed" >&2; cat "$T/publish.out" >&2; exit 1; }
# The run's log is written beside its executable: a runtime of our own in $T keeps it apart.
own_program


# check NAME HOST PROGRAM [ARGS...]: runs the program with the host kind HOST ("in-process" or
# "subprocess") and checks its window and its error stream.
check() {
  name=$1
  host=$2
  shift 2
  log=$1.log
  rm -f "$log"
  if [ "$host" = subprocess ]; then
    TOLVA_HOST_SUBPROCESS=1 "$@" > "$T/out" 2> "$T/err" &
  else
    "$@" > "$T/out" 2> "$T/err" &
  fi
  APP_PID=$!
  wait_for "$log" "first frame presented ("
  grep -qF "runtime host started ($host, " "$log" || { echo "FAIL: $name: no $host host" >&2; cat "$log" >&2; exit 1; }
  WID=$(xdotool search --sync --pid "$APP_PID" | head -n 1)
  wait_for "$T/err" "控件脚本已运行 ℃"
  settle "$T/$name.png"
  if [ "$update" = 1 ] && [ "$name" = folder ]; then
    cp "$T/$name.png" "$REF"
    echo "wrote $REF"
  fi
  "$RENDER" --compare "$REF" "$T/$name.png" > /dev/null || {
    cp "$T/$name.png" "/tmp/published_control_$name.actual.png"
    echo "FAIL: $name: the window differs from the reference (kept /tmp/published_control_$name.actual.png)" >&2
    exit 1
  }
  if grep -qF -e "读不了" -e "隔离" "$T/err"; then
    echo "FAIL: $name: a control was isolated" >&2
    cat "$T/err" >&2
    exit 1
  fi
  stop_app
  echo "PASS $name"
}

check folder in-process "$T/TolvaRuntime" "$T/project"
# The published program runs without the project folder.
rm -rf "$T/project"
check published in-process "$T/pub/published_control"
check published-subprocess subprocess "$T/pub/published_control"
