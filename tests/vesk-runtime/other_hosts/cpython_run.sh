#!/usr/bin/env bash
# A CPython project run by the program itself: the startup script reaches a form by its name
# before anything opened it, the main form's custom control opens with its own properties, and
# the control's event reaches the host form once (the control switches its timer off), and
# the host form's own timer closes it and ends the run.
#   cpython_run.sh RUNTIME SOURCE_DIR
set -u
runtime=$1 src=$2
work=$(mktemp -d "${TEST_TMPDIR:-${TMPDIR:-/tmp}}/cpython_run.XXXXXX")
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=offscreen TOLVA_NO_SPLASH=1 TOLVA_SCRIPTED_INPUT=1 LOCALAPPDATA="$work/data"
export TOLVA_PYTHON=/usr/bin/python3
fail() { echo "FAIL: $*"; cat "$work/out"; exit 1; }

cp -r "$src/tests/fixtures/cpython/parts" "$work/p"
timeout 60 "$runtime" "$work/p" >"$work/out" 2>&1; code=$?
[ $code -eq 0 ] || fail "exited $code"
printf '%s\n' "备用窗体由名字打开 Spare" "备用标签 已打开" "仪表打开 Main__gauge1 bar" "主窗体打开" "主窗体收到报警 3" >"$work/want"
grep -E '^(备用|仪表|主窗体)' "$work/out" | diff "$work/want" - || fail "output differs"
if grep -E '初始化失败|挂载显示失败|Traceback' "$work/out"; then fail "a script failed"; fi

# The plain project: its timer closes the form after one tick.
cp -r "$src/tests/fixtures/cpython/hello" "$work/h"
timeout 60 "$runtime" "$work/h" >"$work/out" 2>&1; code=$?
[ $code -eq 0 ] || fail "hello exited $code"
grep -qx "你好，运行时" "$work/out" || fail "hello printed nothing"
if grep -E '没有 text|Traceback' "$work/out"; then fail "hello warned"; fi
echo PASS
