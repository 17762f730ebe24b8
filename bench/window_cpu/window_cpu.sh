#!/bin/sh
# CPU cost of the running program: an idle form of one Label (the reference), idle forms of
# thousands of Labels, and projects whose main form (720 x 440) shows one animated view (the
# pipes of plant19 flowing, a robot arm of 780 x 580 on a motion loop); TolvaRuntime runs it under
# an X server of its own, pinned to one core, and the figure is the program's user + system time
# from /proc over seconds 4 to 9 of the run, as a share of one core. First, how long a form of 10,000 Labels takes to open (start to
# its first frame presented), beside the one-Label form. Run from the checkout root after a build:
#   bench/window_cpu/window_cpu.sh [-c CORE|all] [-n RUNS] BIN [BIN...]
# With -c all the program runs unpinned, on every core, as a user runs it (its figure then
# counts the time of all its threads, which may be more than one core).
# Several programs (a reference build and this one) are run alternately, RUNS times each.
# OPEN_CASES and CASES (space-separated) choose the cases of each table.
set -eu
core=14
runs=3
while [ $# -gt 0 ]; do
  case $1 in
    -c) core=$2; shift 2
        [ "$core" != all ] || core=0-$(($(nproc) - 1)) ;;
    -n) runs=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [-c CORE|all] [-n RUNS] BIN..." >&2; exit 2; }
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
  sed '1s/^Form [^:]*:/Form Main:/' "$2" > "$d/forms/Main/Main.fm"
  if [ $# -ge 3 ]; then cp "$3" "$d/forms/Main/Main.py"; else printf 'class Main(Form):\n    pass\n' > "$d/forms/Main/Main.py"; fi
  printf 'from Main import Main\napp = Application()\nmain_form = Main()\napp.run(main_form)\n' > "$d/scripts/startup.py"
}
# labels N: an idle form of N plain Labels in rows of 20 (nothing on it moves).
labels() {
  /usr/bin/python3 - "$1" <<'PY'
import sys
n = int(sys.argv[1])
print("Form Main:\n    width = 800\n    height = 600")
for i in range(n):
    print(f"    Label l{i}:\n        text = \"标签 {i}\"\n        left = {(i % 20) * 40}\n        top = {(i // 20) % 60 * 10}\n        width = 38\n        height = 10")
PY
}
printf 'Form Main:\n    width = 800\n    height = 600\n    Label l0:\n        text = "空闲"\n' > "$T/idle.fm"
labels 5000 > "$T/labels5000.fm"
labels 10000 > "$T/labels10000.fm"
project idle "$T/idle.fm"
project labels5000 "$T/labels5000.fm"
project labels10000 "$T/labels10000.fm"
project observer "$root/tests/fixtures/forms/observer.fm"
project game2d "$here/game2d.fm"
project game3d "$here/game3d.fm"
project pipe "$here/pipe.fm"
project plant19 "$root/tests/fixtures/forms/plant19_pipes.fm"
project robot "$here/robot.fm" "$here/robot.py"
cp -r "$root/examples/demo" "$T/demo"

# measure BIN PROJECT: the share of a core in percent.
measure() {
  rm -f "$T/TolvaRuntime" "$T/TolvaRuntime.log"
  ln -s "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")" "$T/TolvaRuntime"
  # The X server stays off the timing core.
  taskset -c 0-8 xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" sh -c '
    taskset -c "$1" "$2" "$3" >/dev/null 2>&1 &
    pid=$!
    tck=$(getconf CLK_TCK)
    cpu() { awk "{print \$14 + \$15}" /proc/$pid/stat; }
    sleep 4; a=$(cpu); sleep 5; b=$(cpu)
    kill -TERM $pid; n=0
    while kill -0 $pid 2>/dev/null && [ $n -lt 100 ]; do n=$((n + 1)); sleep 0.05; done
    kill -KILL $pid 2>/dev/null; wait $pid 2>/dev/null || true
    awk -v a="$a" -v b="$b" -v t="$tck" "BEGIN { printf \"%.1f\", (b - a) * 100 / t / 5 }"
  ' sh "$core" "$T/TolvaRuntime" "$T/$2"
}

# opens BIN PROJECT: seconds from the start to the first frame presented, from the run's log.
opens() {
  rm -f "$T/TolvaRuntime" "$T/TolvaRuntime.log"
  # A link of its own, so that the run's log is written here, beside it.
  ln "$1" "$T/TolvaRuntime" 2>/dev/null || cp "$1" "$T/TolvaRuntime"
  taskset -c 0-8 xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" sh -c '
    start=$(date +%s.%N)
    taskset -c "$1" "$2" "$3" >/dev/null 2>&1 &
    pid=$!
    n=0
    until grep -qF "first frame presented (" "$4" 2>/dev/null || [ $n -ge 1200 ]; do n=$((n + 1)); sleep 0.05; done
    end=$(date +%s.%N)
    # A program that does not answer the signal within 5 s (a busy tick) is stopped outright.
    kill -TERM $pid; n=0
    while kill -0 $pid 2>/dev/null && [ $n -lt 100 ]; do n=$((n + 1)); sleep 0.05; done
    kill -KILL $pid 2>/dev/null; wait $pid 2>/dev/null || true
    awk -v a="$start" -v b="$end" "BEGIN { printf \"%.2f\", b - a }"
  ' sh "$core" "$T/TolvaRuntime" "$T/$2" "$T/TolvaRuntime.log"
}

printf '%-11s' open
for bin in "$@"; do printf '  %s' "$bin"; done
echo
for case in ${OPEN_CASES:-idle labels10000}; do
  for r in $(seq "$runs"); do
    printf '%-11s' "$case"
    for bin in "$@"; do printf '  %6ss' "$(opens "$bin" "$case")"; done
    printf '   load %s\n' "$(cut -d' ' -f1 /proc/loadavg)"
  done
done

# The idle form comes first: every other figure is read against it, taken in the same run.
printf '%-11s' case
for bin in "$@"; do printf '  %s' "$bin"; done
echo
for case in ${CASES:-idle labels5000 observer game2d game3d pipe plant19 robot demo}; do
  for r in $(seq "$runs"); do
    printf '%-11s' "$case"
    for bin in "$@"; do printf '  %6s%%' "$(measure "$bin" "$case")"; done
    printf '   load %s\n' "$(cut -d' ' -f1 /proc/loadavg)"
  done
done
