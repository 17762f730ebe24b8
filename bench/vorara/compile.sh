#!/usr/bin/env bash
# Compile speed against CPython: the stdlib files of files.txt and a generated module with
# 60,000 distinct text constants and 60,000 distinct attribute names over many functions, each
# compiled N times in one process, by `vorarac --bench N` (the compile includes writing the
# image, reading it back and verifying it) and by CPython 3.11's compile(src, path, "exec").
#   bench/vorara/compile.sh [VORARAC] [N]   (default build-bench/bin/vorarac, N = 10)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
vorarac=${1:-$root/build-bench/bin/vorarac}
n=${2:-10}
[ -x "$vorarac" ] || { echo "compile.sh: $vorarac not built" >&2; exit 2; }
python3 -c 'import sys; sys.exit(0 if sys.version_info[:2] == (3, 11) else 1)' ||
  { echo "compile.sh: the reference must be CPython 3.11" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stdlib=$(python3 -c 'import sysconfig; print(sysconfig.get_paths()["stdlib"])')

# The generated module: 600 functions of 100 statements, each storing a new text constant into
# a new attribute.
python3 - "$work/generated.py" <<'PY'
import sys
lines = []
for f in range(600):
    lines.append(f"def f{f}(o):")
    for i in range(100):
        k = f * 100 + i
        lines.append(f"    o.attr_{k} = \"text {k}\"")
    lines.append("")
open(sys.argv[1], "w", encoding="utf-8").write("\n".join(lines))
PY

files=()
while IFS= read -r line; do
  case "$line" in ''|'#'*) continue ;; esac
  files+=("$stdlib/$line")
done <"$here/files.txt"

vorara_ms() {  # mean milliseconds of one compile of $1
  local out
  out=$("$vorarac" --bench "$n" "$1") || { echo "compile.sh: vorarac failed on $1" >&2; exit 1; }
  sed -E 's/.*mean ([0-9.]+) ms.*/\1/' <<<"$out"
}

{
  for f in "${files[@]}"; do printf 'stdlib\t%s\t%s\n' "$f" "$(vorara_ms "$f")"; done
  printf 'generated\t%s\t%s\n' "$work/generated.py" "$(vorara_ms "$work/generated.py")"
} >"$work/vorara.tsv"

python3 - "$work/vorara.tsv" "$n" <<'PY'
import os, sys, time
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1], encoding="utf-8")]
n = int(sys.argv[2])
totals = {}
print(f"{'file':48} {'VoraRa ms':>10} {'CPython ms':>11} {'ratio':>7}")
for kind, path, vr in rows:
    src = open(path, "rb").read()
    compile(src, path, "exec")  # warm-up
    start = time.perf_counter()
    for _ in range(n):
        compile(src, path, "exec")
    py = (time.perf_counter() - start) * 1000 / n
    vr = float(vr)
    t = totals.setdefault(kind, [0.0, 0.0])
    t[0] += vr
    t[1] += py
    name = os.path.basename(path) if kind == "generated" else os.path.relpath(path, os.path.dirname(os.__file__))
    print(f"{name[:48]:48} {vr:10.2f} {py:11.2f} {vr / py:7.3f}")
print()
for kind, (vr, py) in totals.items():
    print(f"{kind}: VoraRa {vr:.1f} ms, CPython {py:.1f} ms, VoraRa/CPython = {vr / py:.3f}")
PY
