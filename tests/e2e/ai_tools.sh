#!/bin/sh
# The AI tools end to end: a project whose AIClient asks the chat stub once at start. The stub's
# first reply calls db_query on the project's database, its second tries a DELETE hidden behind
# a WITH clause and a tab; the answers the model got are read from the stub's request log, and
# the table is read back with sqlite3. Run from the checkout root:
#   tests/e2e/ai_tools.sh        (TOLVA_E2E_BIN names TolvaRuntime, default build/bin/TolvaRuntime)
set -eu
. "$(dirname "$0")/lib.sh"
PY=${PY:-python3}
FAIL_SHOW="out err stub.out log.jsonl"

cp -r tests/fixtures/ai/tools "$T/project"
mkdir -p "$T/project/data"
sqlite3 "$T/project/data/plant.db" < "$T/project/plant.sql"

start_chat_stub tests/peers/chat/ai_tools_e2e.json
export TOLVA_AI_BASE_URL="http://127.0.0.1:$CHAT/v1"
studio_run "$T/project" "回答：表 t 有 3 行。"

"$PY" - "$T/log.jsonl" <<'PYEOF' || fail "the tool messages are not what the model should have got"
import json, sys
requests = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8") if line.strip()]
assert len(requests) == 3, len(requests)
def last_tool(request):
    tools = [m for m in request["body"]["messages"] if m.get("role") == "tool"]
    return tools[-1]["content"]
first = json.loads(last_tool(requests[1]))
assert first["total_rows"] == 3 and first["returned"] == 3, first
assert [r["name"] for r in first["rows"]] == ["一号泵", "二号泵", "水池"], first
refused = json.loads(last_tool(requests[2]))
assert refused == {"error": "安全策略限制：db_query 仅允许只读 SELECT/PRAGMA/WITH 查询"}, refused
PYEOF
rows=$(sqlite3 "$T/project/data/plant.db" "SELECT count(*) FROM t")
[ "$rows" = 3 ] || fail "the table has $rows rows after the hostile query"
echo PASS
