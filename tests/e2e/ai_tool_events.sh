#!/bin/sh
# Every tool call of an AI answer is told to the form: a running project in a real window asks
# its AIClient, answered by the chat stub, whose model calls a read-level script tool and then a
# suggest-level one. The form's on_tool handler prints the activity of each call: "调用了
# level_now" for the first, nothing for the second, which asks the user first; the Escape key on
# its confirmation window refuses it. Run under an X server from the checkout root:
#   tests/e2e/xvfb.sh tests/e2e/ai_tool_events.sh
set -eu
BIN=${TOLVA_E2E_BIN:-build/bin/TolvaRuntime}
T=$(mktemp -d)
FORM=
. "$(dirname "$0")/lib.sh"
unset TOLVA_SCRIPTED_INPUT
FAIL_SHOW="err stub.out log.jsonl"
python3 tests/peers/chat_stub.py tests/peers/chat/ai_tool_events_e2e.json --log "$T/log.jsonl" --lifetime 120 > "$T/stub.out" &
PEER=$!
wait_for "$T/stub.out" "PORT " 20
CHAT=$(sed -n 's/^PORT //p' "$T/stub.out" | head -n 1)
cp -r tests/fixtures/run/ai_tool_events "$T/p"
export TOLVA_AI_BASE_URL="http://127.0.0.1:$CHAT/v1" XDG_DATA_HOME="$T/data"
run_project "$T/p"
xdotool search --pid "$APP_PID" | sort > "$T/windows"
click_until "$T/err" "on_tool [调用了 level_now]" 70 36
# The confirmation is a window of its own: Escape there answers it with its cancel answer.
n=0
until DIALOG=$(xdotool search --pid "$APP_PID" | sort | comm -13 "$T/windows" - | head -n 1) && [ -n "$DIALOG" ]; do
  n=$((n + 1)); [ "$n" -le 600 ] || fail "no confirmation window"
  sleep 0.05
done
xdotool mousemove --window "$DIALOG" 20 20
# Once it has drawn its first frame it takes keys.
n=0
until [ "$(grep -c "first frame presented (" "$T/TolvaRuntime.log")" -ge 2 ]; do
  n=$((n + 1)); [ "$n" -le 600 ] || fail "the confirmation window never drew"
  sleep 0.05
done
xdotool key Escape
wait_for "$T/err" "ask 返回："
stop_app
grep -qxF "ask 返回：设定值没有改。" "$T/err" || fail "the ask did not return the model's reply"
grep '^on_tool ' "$T/err" > "$T/tools"
printf 'on_tool [调用了 level_now]\non_tool []\n' | cmp -s - "$T/tools" || fail "the form was not told of each call once: $(cat "$T/tools")"
# The model got the first tool's answer and the refusal of the second.
python3 - "$T/log.jsonl" <<'PY' || fail "the tools' answers are not what the model should have got"
import json, sys
requests = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8") if line.strip()]
assert len(requests) == 2, len(requests)
tools = [(m["tool_call_id"], m["content"]) for m in requests[1]["body"]["messages"] if m.get("role") == "tool"]
assert tools == [("c1", "液位 42"), ("c2", "用户拒绝了这个操作（没有执行）")], tools
PY
echo PASS
