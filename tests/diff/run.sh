#!/usr/bin/env bash
# Differential harness: runs every case cases/AREA/NAME.py under CPython 3.11 and under
# vorara-run, and compares stdout byte for byte, the exit code and, when the case exits 1, the
# last line of stderr. A case that deliberately behaves differently on VoraRa carries
# NAME.vorara.out (and optionally NAME.vorara.err) and must be listed in divergences.md.
#
#   tests/diff/run.sh [--self-test] [--vorara-run PATH] [--cases DIR] [--divergences FILE] [AREA...]
#
# Without AREA: the areas listed in tests/diff/areas.
#
# Exit: 0 all passed, 1 a case failed, 2 usage or no CPython 3.11.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cases_dir="$here/cases"
divergences="$here/divergences.md"
runner="$root/build/bin/vorara-run"
self_test=0
areas=()
timeout_s=10

# CPython's recursion limit does not depend on the C stack; ours does, and a sanitized build's
# frames are several times larger. Cases nesting a few hundred levels need more than the usual
# 8 MB under a sanitizer, so the harness asks for 64 MB where the hard limit allows.
if [ "$(ulimit -s)" != unlimited ] && [ "$(ulimit -s)" -lt 65536 ]; then ulimit -s 65536 2>/dev/null || true; fi

usage() {
  echo "usage: tests/diff/run.sh [--self-test] [--vorara-run PATH] [--cases DIR] [--divergences FILE] [AREA...]" >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case "$1" in
    --self-test) self_test=1 ;;
    --vorara-run) [ $# -ge 2 ] || usage; runner=$2; shift ;;
    --cases) [ $# -ge 2 ] || usage; cases_dir=$2; shift ;;
    --divergences) [ $# -ge 2 ] || usage; divergences=$2; shift ;;
    -h|--help) usage ;;
    -*) echo "run.sh: unknown option $1" >&2; usage ;;
    *) areas+=("$1") ;;
  esac
  shift
done

python=${PYTHON3:-python3}
if ! "$python" -c 'import sys; sys.exit(0 if sys.version_info[:2] == (3, 11) else 1)' 2>/dev/null; then
  echo "run.sh: the reference interpreter must be CPython 3.11 ($python is $("$python" --version 2>&1 || echo missing))" >&2
  exit 2
fi

# --- self-test: the harness run on a planted corpus with stand-in runners ----------------
if [ $self_test -eq 1 ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/cases/t"
  # A runner that is CPython itself, and one that changes the output.
  printf '#!/bin/sh\nexec %s -X utf8 -B "$@"\n' "$python" > "$work/same"
  printf '#!/bin/sh\n%s -X utf8 -B "$@" | sed s/apple/pear/\n' "$python" > "$work/wrong"
  chmod +x "$work/same" "$work/wrong"
  : > "$work/none.md"
  printf '| Area | VoraRa | CPython | cases |\n|---|---|---|---|\n| test | x | y | t/listed, t/stale |\n' > "$work/listed.md"
  problems=()
  expect() {  # expect LABEL PATTERN OUTPUT
    if ! grep -qF -- "$2" <<<"$3"; then problems+=("$1: expected '$2' in:"$'\n'"$3"); fi
  }
  last_line() { tail -n 1 <<<"$1"; }

  printf 'print("apple")\n' > "$work/cases/t/mismatch.py"
  out=$("$0" --vorara-run "$work/wrong" --cases "$work/cases" --divergences "$work/none.md" t 2>&1)
  rc=$?
  expect "planted mismatch" "0 passed, 1 failed" "$(last_line "$out")"
  expect "planted mismatch diff" "+pear" "$out"
  [ $rc -eq 1 ] || problems+=("planted mismatch: exit $rc, expected 1")

  out=$("$0" --vorara-run "$work/same" --cases "$work/cases" --divergences "$work/none.md" t 2>&1)
  expect "equal outputs" "1 passed, 0 failed" "$(last_line "$out")"

  rm "$work/cases/t/mismatch.py"
  printf 'raise ValueError("bad")\n' > "$work/cases/t/raises.py"
  printf 'import sys\nprint("x")\nsys.exit(3)\n' > "$work/cases/t/code.py"
  out=$("$0" --vorara-run "$work/same" --cases "$work/cases" --divergences "$work/none.md" t 2>&1)
  expect "exception and exit code" "2 passed, 0 failed" "$(last_line "$out")"
  printf '#!/bin/sh\n%s -X utf8 -B "$@"; exit 0\n' "$python" > "$work/zero"
  chmod +x "$work/zero"
  out=$("$0" --vorara-run "$work/zero" --cases "$work/cases" --divergences "$work/none.md" t 2>&1)
  expect "exit code compared" "0 passed, 2 failed" "$(last_line "$out")"
  rm "$work/cases/t/raises.py" "$work/cases/t/code.py"

  printf 'print("apple")\n' > "$work/cases/t/unlisted.py"
  printf 'pear\n' > "$work/cases/t/unlisted.vorara.out"
  out=$("$0" --vorara-run "$work/wrong" --cases "$work/cases" --divergences "$work/none.md" t 2>&1)
  expect "unlisted override" "override refused" "$out"
  expect "unlisted override count" "0 passed, 1 failed" "$(last_line "$out")"
  rm "$work/cases/t/unlisted."*

  printf 'print("apple")\n' > "$work/cases/t/listed.py"
  printf 'pear\n' > "$work/cases/t/listed.vorara.out"
  out=$("$0" --vorara-run "$work/wrong" --cases "$work/cases" --divergences "$work/listed.md" t 2>&1)
  expect "listed override" "1 passed, 0 failed" "$(last_line "$out")"
  rm "$work/cases/t/listed."*

  printf 'print("apple")\n' > "$work/cases/t/stale.py"
  printf 'apple\n' > "$work/cases/t/stale.vorara.out"
  out=$("$0" --vorara-run "$work/same" --cases "$work/cases" --divergences "$work/listed.md" t 2>&1)
  expect "stale override" "stale override" "$out"
  expect "stale override count" "0 passed, 1 failed" "$(last_line "$out")"

  if [ ${#problems[@]} -ne 0 ]; then
    printf 'self-test: %s\n' "${problems[@]}" >&2
    echo "harness self-test FAILED"
    exit 1
  fi
  echo "harness self-test ok"
  exit 0
fi

# --- the corpus run -----------------------------------------------------------------------
if [ ! -x "$runner" ]; then
  echo "run.sh: no vorara-run at $runner (build it first, or give --vorara-run PATH)" >&2
  exit 2
fi
runner=$(cd "$(dirname "$runner")" && pwd)/$(basename "$runner")
# Cases must compile cleanly (no diagnostics at all) under the max profile; vorarac is checked
# when it sits beside vorara-run, as in every build tree.
vorarac="$(dirname "$runner")/vorarac"
[ -x "$vorarac" ] || vorarac=""

# Without AREA arguments: the areas listed in the areas file beside the corpus (every area
# when there is no such file); the others are named on the last lines so none is forgotten.
waiting=()
if [ ${#areas[@]} -eq 0 ]; then
  areas_file="$(dirname "$cases_dir")/areas"
  for d in "$cases_dir"/*/; do
    [ -d "$d" ] || continue
    a=$(basename "$d")
    if [ ! -f "$areas_file" ] || grep -qxF -- "$a" "$areas_file"; then
      areas+=("$a")
    else
      waiting+=("$a")
    fi
  done
fi

# Cases named in the divergence list's last column ("area/name", separated by commas).
listed_cases() {
  [ -f "$divergences" ] || return 0
  awk -F'|' '/^\|/ && NF >= 3 { print $(NF-1) }' "$divergences" | tr ',' '\n' | sed 's/^ *//; s/ *$//' |
    grep -E '^[A-Za-z0-9_.-]+/[A-Za-z0-9_.-]+$' || true
}
listed=$(listed_cases)
is_listed() { grep -qxF -- "$1" <<<"$listed"; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0
failed=0

fail() {  # fail CASE REASON [EXPECTED_FILE ACTUAL_FILE]
  failed=$((failed + 1))
  echo "FAIL $1: $2"
  if [ $# -ge 4 ]; then
    diff -u --label "expected ($1)" --label "vorara-run ($1)" "$3" "$4" | head -n 200
  fi
}

# Runs one program with the time limit; stdout, stderr and the exit code land in $tmp/PREFIX.*
run_one() {  # run_one PREFIX DIR FILE COMMAND...
  local prefix=$1 dir=$2 file=$3
  shift 3
  (cd "$dir" && timeout "$timeout_s" "$@" "$file" >"$tmp/$prefix.out" 2>"$tmp/$prefix.err" </dev/null)
  echo $? >"$tmp/$prefix.rc"
}

for area in "${areas[@]}"; do
  dir="$cases_dir/$area"
  if [ ! -d "$dir" ]; then
    fail "$area" "no such area ($dir)"
    continue
  fi
  for py in "$dir"/*.py; do
    [ -e "$py" ] || continue
    name=$(basename "$py" .py)
    id="$area/$name"
    if [ -n "$vorarac" ]; then
      if ! (cd "$dir" && "$vorarac" --profile max "$name.py" >"$tmp/cc.out" 2>&1) || [ -s "$tmp/cc.out" ]; then
        fail "$id" "does not compile cleanly with vorarac --profile max:"
        head -n 5 "$tmp/cc.out" | sed 's/^/    /'
        continue
      fi
    fi
    run_one py "$dir" "$name.py" "$python" -X utf8 -B
    run_one vr "$dir" "$name.py" "$runner"
    py_rc=$(cat "$tmp/py.rc")
    vr_rc=$(cat "$tmp/vr.rc")
    if [ "$py_rc" = 124 ]; then fail "$id" "CPython took longer than ${timeout_s} s"; continue; fi

    expected_out="$tmp/py.out"
    expected_err_line=$(tail -n 1 "$tmp/py.err")
    override=0
    for ext in vorara.out vorara.err; do
      [ -f "$dir/$name.$ext" ] && override=1
    done
    if [ $override -eq 1 ]; then
      if ! is_listed "$id"; then
        fail "$id" "override refused: $id has $name.vorara.out/.err but is not listed in divergences.md"
        continue
      fi
      stale=1
      if [ -f "$dir/$name.vorara.out" ]; then
        cmp -s "$dir/$name.vorara.out" "$tmp/py.out" || stale=0
        expected_out="$dir/$name.vorara.out"
      fi
      if [ -f "$dir/$name.vorara.err" ]; then
        [ "$(tail -n 1 "$dir/$name.vorara.err")" = "$expected_err_line" ] || stale=0
        expected_err_line=$(tail -n 1 "$dir/$name.vorara.err")
      fi
      if [ $stale -eq 1 ]; then
        fail "$id" "stale override: $name.vorara.* equals CPython's output (remove it and its divergences.md entry)"
        continue
      fi
    fi

    if [ "$vr_rc" = 124 ]; then fail "$id" "vorara-run took longer than ${timeout_s} s"; continue; fi
    if ! cmp -s "$expected_out" "$tmp/vr.out"; then
      fail "$id" "stdout differs" "$expected_out" "$tmp/vr.out"
      [ -s "$tmp/vr.err" ] && { echo "  vorara-run stderr:"; head -n 5 "$tmp/vr.err" | sed 's/^/    /'; }
      continue
    fi
    if [ "$py_rc" != "$vr_rc" ]; then
      printf 'exit %s\n' "$py_rc" >"$tmp/want.line"
      printf 'exit %s\n' "$vr_rc" >"$tmp/got.line"
      fail "$id" "exit code differs" "$tmp/want.line" "$tmp/got.line"
      [ -s "$tmp/vr.err" ] && { echo "  vorara-run stderr:"; tail -n 5 "$tmp/vr.err" | sed 's/^/    /'; }
      continue
    fi
    if [ "$py_rc" = 1 ]; then
      actual_err_line=$(tail -n 1 "$tmp/vr.err")
      if [ "$actual_err_line" != "$expected_err_line" ]; then
        printf '%s\n' "$expected_err_line" >"$tmp/want.line"
        printf '%s\n' "$actual_err_line" >"$tmp/got.line"
        fail "$id" "last stderr line differs" "$tmp/want.line" "$tmp/got.line"
        continue
      fi
    fi
    passed=$((passed + 1))
  done
done

# Overrides whose case is gone are stale too.
for area in "${areas[@]}"; do
  for o in "$cases_dir/$area"/*.vorara.out "$cases_dir/$area"/*.vorara.err; do
    [ -e "$o" ] || continue
    base=${o%.vorara.*}
    [ -e "$base.py" ] || fail "$area/$(basename "$base")" "stale override: $(basename "$o") has no case"
  done
done

[ ${#waiting[@]} -eq 0 ] || echo "not run (not yet listed in the areas file): ${waiting[*]}"
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
