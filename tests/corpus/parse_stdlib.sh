#!/usr/bin/env bash
# Parses every .py file of the machine's Python standard library with vorarac --parse:
# no file may crash or hang, and a file that Python's own ast.parse accepts must give no syntax
# error unless it uses a construct VoraRa does not have (listed in known_differences below).
#   tests/corpus/parse_stdlib.sh [build-dir]     (default build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
vorarac=$build/bin/vorarac
[ -x "$vorarac" ] || { echo "parse_stdlib: $vorarac not built" >&2; exit 2; }

python3 - "$vorarac" <<'PY'
import ast, os, subprocess, sys, sysconfig, warnings
from concurrent.futures import ThreadPoolExecutor

vorarac = sys.argv[1]

# Files that use constructs VoraRa does not have, with one example each.
KNOWN = {
    "idlelib/redirector.py": "a tuple as an f-string field: f\"{a,}\"",
    "test/test_fstring.py": "a tuple as an f-string field: f'{3,}'",
    "test/test_argparse.py": "parenthesised with-items: with (A() as a, B() as b):",
    "test/test_tarfile.py": "parenthesised with-items: with (open(x) as a, open(y) as b):",
    "test/test_grammar.py": "a decorator that is not a plain expression: @d := null",
    "test/test_patma.py": "complex-number literal patterns: case 0 + 0j:",
    "test/test_typing.py": "a starred parameter annotation: def f(*args: *Ts):",
    "test/test_unicode_identifiers.py": "identifier characters outside the letters and digits (U+E0100)",
    "test/test_source_encoding.py": "source text that is not UTF-8 (coding declarations)",
    "test/encoded_modules/module_iso_8859_1.py": "source text that is not UTF-8 (iso-8859-1)",
    "test/encoded_modules/module_koi8_r.py": "source text that is not UTF-8 (koi8-r)",
}
stdlib = sysconfig.get_paths()["stdlib"]
files = []
for dirpath, dirnames, filenames in os.walk(stdlib):
    dirnames[:] = sorted(d for d in dirnames if d not in ("site-packages", "__pycache__"))
    files += [os.path.join(dirpath, f) for f in sorted(filenames) if f.endswith(".py")]

def python_accepts(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            ast.parse(data)
        return True
    except Exception:
        return False

def run(path):
    try:
        r = subprocess.run([vorarac, "--parse", path], stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, timeout=60)
        return path, r.returncode, r.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return path, "timeout", ""

crashes, mismatches, rejected_by_both = [], [], 0
with ThreadPoolExecutor(max_workers=4) as pool:
    for path, code, err in pool.map(run, files):
        if code not in (0, 1):
            crashes.append((path, code, err[-500:]))
        elif code == 1:
            if python_accepts(path):
                mismatches.append((os.path.relpath(path, stdlib), err.splitlines()[0] if err else ""))
            else:
                rejected_by_both += 1

known = [(p, e) for p, e in mismatches if p in KNOWN]
unexpected = [(p, e) for p, e in mismatches if p not in KNOWN]
print(f"parse_stdlib: {len(files)} files, {len(crashes)} crashes or hangs, "
      f"{len(unexpected)} unexpected and {len(known)} known differences from ast.parse, "
      f"{rejected_by_both} rejected by both")
for path, code, err in crashes:
    print(f"CRASH {code} {path}\n{err}")
for path, first in unexpected:
    print(f"DIFF {path}: {first}")
for path, first in known:
    print(f"known {path}: {KNOWN[path]}")
sys.exit(1 if crashes or unexpected else 0)
PY
