#!/bin/sh
# A script's ask end to end: a project whose start asks its AIClient once, answered by the chat
# stub. The model first calls a script tool that tries to ask again (refused inside a tool), then
# answers; the script prints the answer, last_reply and the roles of history(). Run from the
# checkout root:
#   tests/e2e/ai_ask.sh        (TOLVA_E2E_BIN names TolvaRuntime, default build/bin/TolvaRuntime)
set -eu
. "$(dirname "$0")/lib.sh"
PY=${PY:-python3}
FAIL_SHOW="out err stub.out log.jsonl"

cp -r tests/fixtures/ai/ask "$T/project"
start_chat_stub tests/peers/chat/ai_ask_e2e.json

export TOLVA_AI_BASE_URL="http://127.0.0.1:$CHAT/v1"
studio_run "$T/project" "history："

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
