#!/bin/sh
# Compiles every module of tests/fixtures/vorara/simple, checks each image with the independent
# layout check, and checks that a CRLF copy under the same name in another folder compiles to
# the same bytes.
#   check_simple.sh VORARAC PYTHON3 SOURCE_DIR
set -u
vorarac=$1 python=$2 root=$3
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
mkdir "$work/lf" "$work/crlf"
status=0
for py in "$root"/tests/fixtures/vorara/simple/*.py; do
  name=$(basename "$py")
  if ! "$vorarac" -o "$work/lf/$name.vbc" "$py" 2>"$work/err"; then
    echo "FAIL $name does not compile:"; cat "$work/err"; status=1; continue
  fi
  "$python" "$root/tests/vbc/check_layout.py" "$work/lf/$name.vbc" || status=1
  sed 's/$/\r/' "$py" > "$work/crlf/$name"
  if ! "$vorarac" -o "$work/crlf/$name.vbc" "$work/crlf/$name" 2>"$work/err"; then
    echo "FAIL the CRLF copy of $name does not compile:"; cat "$work/err"; status=1; continue
  fi
  cmp "$work/lf/$name.vbc" "$work/crlf/$name.vbc" || status=1
done
exit $status
