#!/bin/sh
# The AI tools end to end: a project whose AIClient asks the chat stub once at start. The stub's
# first reply calls db_query on the project's database, its second tries a DELETE hidden behind
# a WITH clause and a tab; the answers the model got are read from the stub's request log, and
# the table is read back with sqlite3. Run from the checkout root:
#   tests/e2e/ai_tools.sh        (TOLVA_E2E_BIN names TolvaRuntime, default build/bin/TolvaRuntime)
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
# wait_for FILE TEXT [SECONDS]: until FILE holds TEXT.
wait_for() {
  n=0
  while ! grep -qF -- "$2" "$1" 2>/dev/null; do
    n=$((n + 1))
    [ "$n" -gt $(( ${3:-60} * 20 )) ] && fail "no \"$2\" in $1"
    sleep 0.05
  done
}

cp -r tests/fixtures/ai/tools "$T/project"
mkdir -p "$T/project/data"
sqlite3 "$T/project/data/plant.db" < "$T/project/plant.sql"

"$PY" tests/peers/chat_stub.py tests/peers/chat/ai_tools_e2e.json --log "$T/log.jsonl" --lifetime 120 > "$T/stub.out" &
STUB_PID=$!
wait_for "$T/stub.out" "PORT " 20
PORT=$(sed -n 's/^PORT //p' "$T/stub.out" | head -n 1)

# The run ends when its control input closes: a FIFO held open here keeps it going.
mkfifo "$T/in"
TOLVA_AI_BASE_URL="http://127.0.0.1:$PORT/v1" TOLVA_SCRIPTED_INPUT=1 SDL_VIDEODRIVER=offscreen \
  "$BIN" --studio "$T/project" < "$T/in" > "$T/out" 2> "$T/err" &
APP_PID=$!
exec 3> "$T/in"
wait_for "$T/out" "回答：表 t 有 3 行。" 60
exec 3>&-
wait "$APP_PID" || fail "the run did not end cleanly"
APP_PID=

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
