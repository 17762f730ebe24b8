#!/bin/sh
# The key store per project: tests/fixtures/ai/keys prints load_key("svc"), saves
# " k1-plant-secret ", prints it again and tries the name "a.b"; a second run finds it at once;
# tests/fixtures/ai/keys_other, another project of the same user, finds nothing. The key file is
# sealed (the key text is nowhere in the data folder: a text long enough that random sealed bytes
# never hold it by chance) and only the user may read it. Run from the checkout root:
#   tests/e2e/ai_keys.sh        (TOLVA_E2E_BIN names TolvaRuntime, default build/bin/TolvaRuntime)
set -eu
. "$(dirname "$0")/lib.sh"
FAIL_SHOW="out err"
export XDG_DATA_HOME="$T/data"
unset LOCALAPPDATA

# run PROJECT LAST: the printed texts of one run, one per line, once LAST was printed.
run() {
  studio_run "$1" "$2"
  printed "$T/out"
}

[ "$(run tests/fixtures/ai/keys 密钥存储名称无效)" = "$(printf '\nk1-plant-secret\n密钥存储名称无效')" ] || fail "first run"
[ "$(run tests/fixtures/ai/keys 密钥存储名称无效)" = "$(printf 'k1-plant-secret\nk1-plant-secret\n密钥存储名称无效')" ] || fail "second run"
[ "$(run tests/fixtures/ai/keys_other '"text":"\n"')" = "" ] || fail "another project sees the key"
if grep -rqF k1-plant-secret "$XDG_DATA_HOME/Tolva"; then fail "the key is stored in the clear"; fi
file=$(find "$XDG_DATA_HOME/Tolva/ai_keys" -name svc.dpapi)
[ -n "$file" ] || fail "no key file"
[ "$(stat -c %a "$file")" = 600 ] || fail "the key file is not 0600"
[ "$(stat -c %a "$(dirname "$file")")" = 700 ] || fail "the key folder is not 0700"
echo PASS
