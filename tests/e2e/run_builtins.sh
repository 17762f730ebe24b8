#!/bin/sh
# A running project's click handler in a real window calls builtins, imports and library
# functions and prints what they give: the texts of hash() and ord() errors, __import__ with
# extra arguments and with a number, type() of a datetime and of a builtin, a generator added
# to a list, dir() of the project's own module (its function included), copy.replace with a
# change named obj, datetime.UTC read twice, and a comprehension variable named __name__.
# Run under an X server from the checkout root:
#   tests/e2e/xvfb.sh tests/e2e/run_builtins.sh
set -eu
BIN=${TOLVA_E2E_BIN:-build/bin/TolvaRuntime}
T=$(mktemp -d)
FORM=
. "$(dirname "$0")/lib.sh"
unset TOLVA_SCRIPTED_INPUT
cp -r tests/fixtures/run/builtins "$T/p"
run_project "$T/p"
click_until "$T/err" "检查完了" 70 36
stop_app
sed -n '/^TypeError: hash/,/^检查完了$/p' "$T/err" > "$T/got"
cat > "$T/want" <<'WANT'
TypeError: hash() takes exactly one argument (2 given)
TypeError: ord() expected string of length 1, but bytes found
TypeError: __import__() 的第一个参数要是模块名（str）
42
<class 'datetime'> <class 'object'>
[0, 1] ['K', 'math', 'twice']
['obj'] False True
['a', 'b']
检查完了
WANT
diff "$T/want" "$T/got" >&2 || fail "the handler's results differ"
echo PASS
