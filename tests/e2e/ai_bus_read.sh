#!/bin/sh
# A read-level AI tool reads a bus component: a project binds a tag of its VeskBusPlc control to
# D0 of a pymodbus server and, once the first poll has read it, asks its AIClient, answered by
# the chat stub. The model calls the script tool, which reads the tag from the control's cache,
# tests the connection and dumps the trace, all without a confirmation; a write from the same
# tool is refused, and the project's audit file names plc1 in its record. What the tool answered
# is read from the stub's request log. Run from the checkout root:
#   tests/e2e/ai_bus_read.sh   (TOLVA_E2E_BIN names TolvaRuntime, default build/bin/TolvaRuntime)
set -eu
BIN=${TOLVA_E2E_BIN:-build/bin/TolvaRuntime}
PY=${PY:-python3}
T=$(mktemp -d)
STUB_PID=
PEER_PID=
APP_PID=
cleanup() {
  exec 3>&- 2>/dev/null || true
  for p in "$APP_PID" "$STUB_PID" "$PEER_PID"; do [ -n "$p" ] && kill "$p" 2>/dev/null || true; done
  rm -rf "$T"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in out err stub.out log.jsonl modbus; do [ -f "$T/$f" ] && { echo "--- $f" >&2; cat "$T/$f" >&2; }; done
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

/usr/bin/python3 -u tests/peers/pymodbus_server.py --port 0 --lifetime 120 --hr 0=42 > "$T/modbus" 2>&1 &
PEER_PID=$!
wait_for "$T/modbus" "ready " 60
PORT=$(sed -n 's/^ready //p' "$T/modbus")
"$PY" tests/peers/chat_stub.py tests/peers/chat/ai_bus_read_e2e.json --log "$T/log.jsonl" --lifetime 120 > "$T/stub.out" &
STUB_PID=$!
wait_for "$T/stub.out" "PORT " 20
CHAT=$(sed -n 's/^PORT //p' "$T/stub.out" | head -n 1)

P="$T/project"
mkdir -p "$P/forms/Main" "$P/scripts"
printf 'Project:\n    formatVersion = 2\n    title = "AI 读总线"\n    entryForm = "Main"\n' > "$P/bus.tv"
printf 'from Main import Main\napp = Application()\nmain_form = Main()\napp.run(main_form)\n' > "$P/scripts/startup.py"
cat > "$P/forms/Main/Main.fm" <<FM
Form Main:
    title = "AI 读总线"
    width = 320
    height = 200
    VeskBusPlc plc1:
        port = $PORT
        poll_interval_ms = 50
    AIClient assistant:
        base_url = ""
        model = "stub"
        timeout = 5
    Timer timer1:
        interval = 100
FM
cat > "$P/forms/Main/Main.py" <<'PY'
class Main(Form):
    @ai_tool
    def plc_level(self):
        level = self.plc1.read("level")
        state = self.plc1.test_connection()["state"]
        frames = len(self.plc1.trace_dump())
        try:
            self.plc1.write("level", 1)
            wrote = "写了"
        except Exception as e:
            wrote = str(e)
        return "液位 " + str(level) + "，连接 " + state + "，帧 " + str(frames) + "，写：" + wrote

    def Main_show(self):
        self.plc1.bind("level", "D0")
        self.plc1.connect()

    def timer1_timer(self):
        if self.plc1.read("level") is None:
            return
        self.timer1.enabled = False
        print("ask 返回：" + str(self.assistant.ask("液位多少")))
PY

mkfifo "$T/in"
TOLVA_AI_BASE_URL="http://127.0.0.1:$CHAT/v1" TOLVA_SCRIPTED_INPUT=1 SDL_VIDEODRIVER=offscreen XDG_DATA_HOME="$T/data" \
  "$BIN" --studio "$P" < "$T/in" > "$T/out" 2> "$T/err" &
APP_PID=$!
exec 3> "$T/in"
wait_for "$T/out" "ask 返回：" 60
exec 3>&-
wait "$APP_PID" || fail "the run did not end cleanly"
APP_PID=

grep -qF "ask 返回：液位是 42。" "$T/out" || fail "the ask did not return the reply"
# The refused write is in the project's audit file under the component's name as the form names it.
"$PY" - "$P/.runtime/audit.jsonl" <<'PYEOF' || fail "the audit file does not hold the refused write of plc1"
import json, sys
records = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8") if line.strip()]
writes = [r for r in records if r.get("action", "").startswith("write")]
assert len(writes) == 1, records
assert writes[0]["object"] == "plc1", writes[0]
assert writes[0]["result"] == "拒绝：AI 只能提出建议，执行需要用户确认", writes[0]
assert writes[0]["source"] == "ai", writes[0]
PYEOF
"$PY" - "$T/log.jsonl" <<'PYEOF' || fail "the tool's answer is not what the model should have got"
import json, sys
requests = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8") if line.strip()]
assert len(requests) == 2, len(requests)
tools = [m for m in requests[1]["body"]["messages"] if m.get("role") == "tool"]
content = tools[-1]["content"] if tools else ""
assert "液位 42，连接 Online，帧 0，写：" in content, content
assert "AI 只能提出建议，执行需要用户确认（读级的 AI 工具不能操作窗体上的通讯组件 plc1）" in content, content
PYEOF
echo PASS
