#!/bin/sh
# CPU cost of animated views in the running program: each case is a project whose main form
# (720 x 440) shows one view; TolvaRuntime runs it under an X server of its own, pinned to one
# core, and the figure is the program's user + system time from /proc over seconds 4 to 9 of the
# run, as a share of one core. Run from the checkout root after a build:
#   bench/window_cpu/window_cpu.sh [-c CORE] [-n RUNS] BIN [BIN...]
# Several programs (a reference build and this one) are run alternately, RUNS times each.
set -eu
core=14
runs=3
while [ $# -gt 0 ]; do
  case $1 in
    -c) core=$2; shift 2 ;;
    -n) runs=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [-c CORE] [-n RUNS] BIN..." >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
export FONTCONFIG_FILE=${FONTCONFIG_FILE:-$root/tests/fonts/fonts.conf}
unset SDL_VIDEODRIVER TOLVA_SCRIPTED_INPUT

project() {
  d=$T/$1
  mkdir -p "$d/forms/Main" "$d/scripts"
  printf 'Project:\n    formatVersion = 2\n    title = "cpu"\n    entryForm = "Main"\n' > "$d/$1.tv"
  cp "$2" "$d/forms/Main/Main.fm"
  printf 'class Main(Form):\n    pass\n' > "$d/forms/Main/Main.py"
  printf 'from Main import Main\napp = Application()\nmain_form = Main()\napp.run(main_form)\n' > "$d/scripts/startup.py"
}
project game2d "$here/game2d.fm"
project game3d "$here/game3d.fm"
project pipe "$here/pipe.fm"
cp -r "$root/examples/demo" "$T/demo"

# measure BIN PROJECT: the share of a core in percent.
measure() {
  rm -f "$T/TolvaRuntime" "$T/TolvaRuntime.log"
  ln -s "$1" "$T/TolvaRuntime"
  # The X server stays off the timing core.
  taskset -c 0-8 xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" sh -c '
    taskset -c "$1" "$2" "$3" >/dev/null 2>&1 &
    pid=$!
    tck=$(getconf CLK_TCK)
    cpu() { awk "{print \$14 + \$15}" /proc/$pid/stat; }
    sleep 4; a=$(cpu); sleep 5; b=$(cpu)
    kill -TERM $pid; wait $pid 2>/dev/null || true
    awk -v a="$a" -v b="$b" -v t="$tck" "BEGIN { printf \"%.1f\", (b - a) * 100 / t / 5 }"
  ' sh "$core" "$T/TolvaRuntime" "$T/$2"
}

printf '%-8s' case
for bin in "$@"; do printf '  %s' "$bin"; done
echo
for case in game2d game3d pipe demo; do
  for r in $(seq "$runs"); do
    printf '%-8s' "$case"
    for bin in "$@"; do printf '  %6s%%' "$(measure "$bin" "$case")"; done
    printf '   load %s\n' "$(cut -d' ' -f1 /proc/loadavg)"
  done
done
