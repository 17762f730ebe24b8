#!/bin/sh
# A proposal from the Studio that nobody answers: TolvaRuntime on a copy of the equipment
# fixture over the Studio's TCP link; "ai_action" with "wait" 3 is shown for 5 s, then expires,
# the reply says so with the refusal record and the project's audit file holds the refusal.
# An injected click on 允许执行 never answers the dialog; an injected Escape (or Enter) answers a
# later one with its refusal.
# Run from the checkout root:
#   tests/e2e/ai_action_timeout.sh        (TOLVA_E2E_BIN names TolvaRuntime, default build/bin/TolvaRuntime)
set -eu
. "$(dirname "$0")/lib.sh"
PY=${PY:-python3}
FAIL_SHOW="client.out err"
export SDL_VIDEODRIVER=offscreen TOLVA_SCRIPTED_INPUT=1

cp -r tests/fixtures/ai/equipment "$T/project"
studio_tcp_run "$T/project"

# Nothing for 4 s after the request, then the record and the reply within the next 2 s.
cat > "$T/timeout.jsonl" <<'JSON'
{"poll": {"kind": "query", "seq": 0, "form": "Main"}, "until": {"kind": "query_reply", "seq": 0, "open": true}, "within_ms": 30000, "skip": ["status", "output"]}
{"send": {"kind": "ai_action", "seq": "a1", "session": "s1", "device": "pump1", "action": "start", "reason": "试运行", "wait": 3}}
{"send": {"kind": "query", "seq": 1, "form": "Main"}}
{"expect": {"kind": "query_reply", "seq": 1, "modal": {"$save": "dialog"}}, "skip": ["status", "output"]}
{"send": {"kind": "query", "seq": 2, "form": {"$saved": "dialog"}}}
{"expect": {"kind": "query_reply", "seq": 2, "title": "AI 建议执行操作", "texts": {"$json_contains": "操作：启动1号泵（pump1.start）"}}, "skip": ["status", "output"]}
{"send": {"kind": "query", "seq": 3, "form": {"$saved": "dialog"}}}
{"expect": {"kind": "query_reply", "seq": 3, "texts": {"$json_contains": "（5 秒内不回答就自动取消）"}}, "skip": ["status", "output"]}
{"send": {"kind": "ui", "form": {"$saved": "dialog"}, "action": "click", "object": "btn_yes"}}
{"silent_ms": 3500, "skip": ["status", "output"]}
{"expect": {"kind": "audit", "record": {"permission": "Suggest", "ai_session": "s1", "object": "pump1", "action": "start", "result": "拒绝：等待用户确认超时", "source": "ai"}}, "within_ms": 2000, "skip": ["status", "output"]}
{"expect": {"kind": "ai_action_reply", "seq": "a1", "ok": false, "result": "用户没有及时确认，这个操作已取消（没有执行）", "record": {"result": "拒绝：等待用户确认超时"}, "error": "用户没有及时确认，这个操作已取消（没有执行）"}, "within_ms": 2000, "skip": ["status", "output"]}
{"send": {"kind": "ai_action", "seq": "a2", "device": "pump9", "action": "start"}}
{"expect": {"kind": "audit", "record": {"object": "pump9", "result": "拒绝：没有设备对象 pump9（有：pump1、pump2）"}}, "skip": ["status", "output"]}
{"expect": {"kind": "ai_action_reply", "seq": "a2", "ok": false, "error": "拒绝（没有执行）：没有设备对象 pump9（有：pump1、pump2）"}, "skip": ["status", "output"]}
{"send": {"kind": "ai_action", "seq": "a3", "session": "s1", "device": "pump1", "action": "start", "wait": 30}}
{"send": {"kind": "query", "seq": 4, "form": "Main"}}
{"expect": {"kind": "query_reply", "seq": 4, "modal": {"$save": "dialog3"}}, "skip": ["status", "output"]}
{"send": {"kind": "ui", "form": {"$saved": "dialog3"}, "action": "key", "key": "Escape"}}
{"expect": {"kind": "audit", "record": {"object": "pump1", "action": "start", "result": "拒绝：用户拒绝"}}, "within_ms": 2000, "skip": ["status", "output"]}
{"expect": {"kind": "ai_action_reply", "seq": "a3", "ok": false, "error": "用户拒绝了这个操作（没有执行）"}, "within_ms": 2000, "skip": ["status", "output"]}
JSON
"$PY" tests/studio/client.py --launch-result "$T/lr.fm" "$T/timeout.jsonl" > "$T/client.out" 2>&1 || fail "client"
grep -q '^PASS' "$T/client.out" || fail "client"
grep -F '"result":"拒绝：等待用户确认超时"' "$T/project/.runtime/audit.jsonl" | grep -qF '"object":"pump1"' ||
  fail "no refusal line in the audit file"
kill "$APP_PID" 2>/dev/null || true
wait "$APP_PID" 2>/dev/null || true
APP_PID=
echo PASS
