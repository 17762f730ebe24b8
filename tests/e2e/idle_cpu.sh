#!/bin/sh
# An idle form window draws nothing and sleeps: runs of 1 s and 3 s after the first frame present
# the same few frames, and the longer run costs at most 20 ms more CPU time (user + system of the
# child, from getrusage). Run from the checkout root after a build.
set -eu
BIN=${TOLVA_E2E_BIN:-build/bin/tolva-window}
FORM=${FORM:-tests/fixtures/forms/hello.fm}
export FONTCONFIG_FILE=${FONTCONFIG_FILE:-tests/fonts/fonts.conf}
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export TOLVA_SCRIPTED_INPUT=1
/usr/bin/python3 - "$BIN" "$FORM" <<'PY'
import os, resource, subprocess, sys
bin_, form = sys.argv[1], sys.argv[2]
def run(ms):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    p = subprocess.run([bin_, form, "--stats", "--quit-after-ms", str(ms)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    frames = [l for l in p.stderr.splitlines() if l.startswith("frames=")][-1]
    return frames, cpu * 1000
# Each run's start-up costs a little more or less than the other's, by as much as the bound on a
# loaded machine: a window that works while idle shows it in every pair, so the best of three
# pairs is the idle cost.
for attempt in range(3):
    short_frames, short_cpu = run(1000)
    long_frames, long_cpu = run(3000)
    extra = long_cpu - short_cpu
    print(f"{short_frames} {long_frames} cpu_1s={short_cpu:.1f}ms cpu_3s={long_cpu:.1f}ms extra={extra:.1f}ms")
    n = int(short_frames.split("=")[1])
    if short_frames != long_frames or n > 3:
        sys.exit(1)
    if extra <= 20.0:
        sys.exit(0)
sys.exit(1)
PY
