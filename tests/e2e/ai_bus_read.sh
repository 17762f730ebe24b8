#!/bin/sh
# A read-level AI tool reads a bus component: a project binds a tag of its VeskBusPlc control to
# D0 of a pymodbus server and, once the first poll has read it, asks its AIClient, answered by
# the chat stub. The model calls the script tool, which reads the tag from the control's cache,
# tests the connection and dumps the trace, all without a confirmation; a write from the same
# tool is refused, and the project's audit file names plc1 in its record. What the tool answered
# is read from the stub's request log. Run from the checkout root:
#   tests/e2e/ai_bus_read.sh   (TOLVA_E2E_BIN names TolvaRuntime, default build/bin/TolvaRuntime)
set -eu
. "$(dirname "$0")/lib.sh"
PY=${PY:-python3}
FAIL_SHOW="out err stub.out log.jsonl modbus"

start_modbus_peer 120 --hr 0=42
start_chat_stub tests/peers/chat/ai_bus_read_e2e.json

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

export TOLVA_AI_BASE_URL="http://127.0.0.1:$CHAT/v1"
studio_run "$P" "ask 返回："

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
