#!/bin/sh
# The key store per project: tests/fixtures/ai/keys prints load_key("svc"), saves
# " k1-plant-secret ", prints it again and tries the name "a.b"; a second run finds it at once;
# tests/fixtures/ai/keys_other, another project of the same user, finds nothing. The key file is
# sealed (the key text is nowhere in the data folder: a text long enough that random sealed bytes
# never hold it by chance) and only the user may read it. Run from the checkout root:
#   tests/e2e/ai_keys.sh        (TOLVA_E2E_BIN names TolvaRuntime, default build/bin/TolvaRuntime)
set -eu
BIN=${TOLVA_E2E_BIN:-build/bin/TolvaRuntime}
T=$(mktemp -d)
APP_PID=
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  rm -rf "$T"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in out err; do [ -f "$T/$f" ] && { echo "--- $f" >&2; cat "$T/$f" >&2; }; done
  exit 1
}
wait_for() {
  n=0
  while ! grep -qF -- "$2" "$1" 2>/dev/null; do
    n=$((n + 1))
    [ "$n" -gt 600 ] && fail "no \"$2\" in $1"
    sleep 0.05
  done
}
export XDG_DATA_HOME="$T/data"
unset LOCALAPPDATA

# run PROJECT LAST: the printed texts of one run, one per line, once LAST was printed.
run() {
  rm -f "$T/in"
  mkfifo "$T/in"
  TOLVA_SCRIPTED_INPUT=1 SDL_VIDEODRIVER=offscreen "$BIN" --studio "$1" < "$T/in" > "$T/out" 2> "$T/err" &
  APP_PID=$!
  exec 3> "$T/in"
  wait_for "$T/out" "$2"
  exec 3>&-
  wait "$APP_PID" || fail "the run of $1 did not end cleanly"
  APP_PID=
  python3 -c '
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    m = json.loads(line)
    if m.get("kind") == "output" and m.get("stream") == "stdout" and not m["text"].startswith("渲染："):
        sys.stdout.write(m["text"])
' "$T/out"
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
