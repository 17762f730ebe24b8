#!/usr/bin/env bash
# Compiles every .py file of the machine's Python standard library with vorarac under max:
# - no file may crash or run longer than 10 s;
# - no file may give VP_INTERNAL_001 (an image the compiler made but the verifier refused, or
#   another fault of the compiler itself);
# - every other file gives a verified image (exit 0) or diagnostics (exit 1);
# - the files of MUST_COMPILE must give images.
# The summary counts images and files with diagnostics, and the most frequent first messages.
#   tests/corpus/compile_stdlib.sh [build-dir] [--top N]   (default build/, top 15)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build=$1; shift; fi
vorarac=$build/bin/vorarac
[ -x "$vorarac" ] || { echo "compile_stdlib: $vorarac not built" >&2; exit 2; }

python3 - "$vorarac" "$@" <<'PY'
import collections, os, re, subprocess, sys, sysconfig
from concurrent.futures import ThreadPoolExecutor

vorarac = sys.argv[1]
top = 15
args = sys.argv[2:]
if "--top" in args:
    top = int(args[args.index("--top") + 1])

MUST_COMPILE = ["textwrap.py", "colorsys.py"]
TIMEOUT = 10

stdlib = sysconfig.get_paths()["stdlib"]
files = []
for dirpath, dirnames, filenames in os.walk(stdlib):
    dirnames[:] = sorted(d for d in dirnames if d not in ("site-packages", "__pycache__"))
    files += [os.path.join(dirpath, f) for f in sorted(filenames) if f.endswith(".py")]

FIRST = re.compile(r"error\[([A-Z0-9_]+)\]: (.*)")

def run(path):
    try:
        r = subprocess.run([vorarac, "--profile", "max", path], stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, timeout=TIMEOUT)
        return path, r.returncode, r.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return path, "timeout", ""

images, diagnosed, crashes, timeouts, internal = [], [], [], [], []
messages = collections.Counter()
with ThreadPoolExecutor(max_workers=4) as pool:
    for path, code, err in pool.map(run, files):
        rel = os.path.relpath(path, stdlib)
        if code == "timeout":
            timeouts.append(rel)
        elif code not in (0, 1) or "Sanitizer" in err or "runtime error:" in err:
            crashes.append((rel, code, err[-500:]))
        elif "VP_INTERNAL_001" in err:
            internal.append((rel, next((l for l in err.splitlines() if "VP_INTERNAL_001" in l), "")))
        elif code == 0:
            images.append(rel)
        else:
            diagnosed.append(rel)
            for line in err.splitlines():
                m = FIRST.search(line)
                if m:
                    # Names and numbers in messages vary; the message shape is what counts.
                    messages[f"{m.group(1)} {re.sub(r'[A-Za-z_][A-Za-z0-9_.]*|[0-9]+', '_', m.group(2))[:80]}"] += 1
                    break

missing = [f for f in MUST_COMPILE if f not in images]
print(f"compile_stdlib: {len(files)} files, {len(images)} images, {len(diagnosed)} with diagnostics, "
      f"{len(crashes)} crashes, {len(timeouts)} timeouts, {len(internal)} VP_INTERNAL_001")
for shape, n in messages.most_common(top):
    print(f"  {n:5d}  {shape}")
for rel, code, err in crashes:
    print(f"CRASH {code} {rel}\n{err}")
for rel in timeouts:
    print(f"TIMEOUT {rel}")
for rel, line in internal:
    print(f"INTERNAL {rel}: {line}")
for rel in missing:
    print(f"NO IMAGE {rel}")
sys.exit(1 if crashes or timeouts or internal or missing else 0)
PY
