#!/bin/sh
# A script's ask end to end: a project whose start asks its AIClient once, answered by the chat
# stub. The model first calls a script tool that tries to ask again (refused inside a tool), then
# answers; the script prints the answer, last_reply and the roles of history(). Run from the
# checkout root:
#   tests/e2e/ai_ask.sh        (TOLVA_E2E_BIN names TolvaRuntime, default build/bin/TolvaRuntime)
set -eu
BIN=${TOLVA_E2E_BIN:-build/bin/TolvaRuntime}
PY=${PY:-python3}
T=$(mktemp -d)
STUB_PID=
APP_PID=
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$STUB_PID" ] && kill "$STUB_PID" 2>/dev/null || true
  rm -rf "$T"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in out err stub.out log.jsonl; do [ -f "$T/$f" ] && { echo "--- $f" >&2; cat "$T/$f" >&2; }; done
  exit 1
}
wait_for() {
  n=0
  while ! grep -qF -- "$2" "$1" 2>/dev/null; do
    n=$((n + 1))
    [ "$n" -gt $(( ${3:-60} * 20 )) ] && fail "no \"$2\" in $1"
    sleep 0.05
  done
}

cp -r tests/fixtures/ai/ask "$T/project"
"$PY" tests/peers/chat_stub.py tests/peers/chat/ai_ask_e2e.json --log "$T/log.jsonl" --lifetime 120 > "$T/stub.out" &
STUB_PID=$!
wait_for "$T/stub.out" "PORT " 20
PORT=$(sed -n 's/^PORT //p' "$T/stub.out" | head -n 1)

mkfifo "$T/in"
TOLVA_AI_BASE_URL="http://127.0.0.1:$PORT/v1" TOLVA_SCRIPTED_INPUT=1 SDL_VIDEODRIVER=offscreen XDG_DATA_HOME="$T/data" \
  "$BIN" --studio "$T/project" < "$T/in" > "$T/out" 2> "$T/err" &
APP_PID=$!
exec 3> "$T/in"
wait_for "$T/out" "history：" 60
exec 3>&-
wait "$APP_PID" || fail "the run did not end cleanly"
APP_PID=

grep -qF "ask 返回：你好，我在。" "$T/out" || fail "the script's ask did not return the reply"
grep -qF "last_reply：你好，我在。" "$T/out" || fail "last_reply is not the reply"
grep -qF "history：user,assistant,tool,assistant" "$T/out" || fail "history is not the conversation"
"$PY" - "$T/log.jsonl" <<'PYEOF' || fail "the tool's answer is not what the model should have got"
import json, sys
requests = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8") if line.strip()]
assert len(requests) == 2, len(requests)
tools = [m for m in requests[1]["body"]["messages"] if m.get("role") == "tool"]
assert tools and "AI 工具里不能再问 AI" in tools[-1]["content"], tools
PYEOF
echo PASS
