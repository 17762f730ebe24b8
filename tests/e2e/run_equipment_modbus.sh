#!/bin/sh
# An equipment action reaches a real device and leaves its audit lines: a project reads a
# pymodbus server through objects.fm; its form asks the equipment pump for "flush", which a rule
# refuses, then for "start", which writes the coil. The script sees the refusal's text and the
# start handler, and a Label bound to the coil shows it on; the device's coil is on. Then the
# device itself turns the coil off again (another client plays the PLC program) and the Label
# and the equipment follow it. audit.jsonl holds both attempts with the states before and after.
# Run under an X server from the checkout root: tests/e2e/xvfb.sh tests/e2e/run_equipment_modbus.sh
set -eu
. "$(dirname "$0")/lib.sh"

start_modbus_peer 100 --hr 0=215

P="$T/p"
mkdir -p "$P/forms/Main" "$P/scripts" "$P/objects"
cat > "$P/act.tv" <<'TV'
Project:
    formatVersion = 2
    title = "设备操作"
    entryForm = "Main"
TV
cat > "$P/objects/objects.fm" <<FM
Objects:
    ModbusTcp plc:
        host = "127.0.0.1"
        port = $PORT
        poll_interval = 100
        timeout = 500
        tags = "run = coil 1; speed = hr 1 scale 0.1"
    Equipment pump:
        running_point = "plc.run"
        value_point = "plc.speed"
        actions:
            "start":
                write = "plc.run = true"
                impact = "泵开始运转"
            "flush":
                write = "plc.run = true"
        rules:
            "fast_enough":
                action = "flush"
                require = "plc.speed > 100"
                message = "转速不够，不能冲洗"
FM
cat > "$P/forms/Main/Main.fm" <<'FM'
Form Main:
    text = "设备操作"
    width = 320
    height = 200
    Label l:
        left = 10
        top = 10
        width = 200
        height = 24
        text <- plc.run
    Timer timer1:
        interval = 200
        onTimer -> timer1_timer
    Timer timer2:
        interval = 200
        onTimer -> timer2_timer
FM
cat > "$P/forms/Main/Main.py" <<'PY'
class Main(Form):
    def timer1_timer(self):
        # The first polls bring the speed in; the rule needs it.
        if pump.value is None:
            return
        self.timer1.enabled = False
        try:
            pump.flush()
            print("冲洗没有被拒绝")
        except Exception as e:
            print("冲洗", str(e))
        pump.start()

    def pump_start(self):
        print("启动", pump.state, pump.running)

    def timer2_timer(self):
        print("标签", self.l.text, pump.state)
PY
cat > "$P/scripts/startup.py" <<'PY'
from Main import Main
app = Application()
main_form = Main()
app.run(main_form)
PY

: > "$T/err"
"$BIN" "$P" > "$T/out" 2> "$T/err" &
APP_PID=$!
wait_for "$T/err" "启动 running True" 60
grep -q "^冲洗 .*fast_enough：转速不够，不能冲洗" "$T/err" || fail "the refused action did not reach the script with its rule"
wait_for "$T/err" "标签 true running" 30

# The coil the action wrote, read back from the device itself; then the device turns it off.
# Only the lines printed after that count: before the action the form showed "false stopped" too.
FROM=$(( $(wc -l < "$T/err") + 1 ))
/usr/bin/python3 - "$PORT" <<'PY' || fail "the device's coil is not on"
import sys
from pymodbus.client import ModbusTcpClient
c = ModbusTcpClient("127.0.0.1", port=int(sys.argv[1]))
c.connect()
r = c.read_coils(0, 1)
if r.isError() or not r.bits[0]:
    sys.exit(1)
sys.exit(1 if c.write_coil(0, False).isError() else 0)
PY
n=0
until tail -n "+$FROM" "$T/err" | grep -qF "标签 false stopped"; do
  n=$((n + 1))
  [ "$n" -le 600 ] || fail "the Label and the equipment did not follow the device turning the coil off"
  sleep 0.05
done
stop_app

/usr/bin/python3 - "$P/.runtime/audit.jsonl" <<'PY' || fail "audit.jsonl does not hold both attempts"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8")]
keys = ["time", "user", "permission", "ai_session", "object", "reason", "action", "before", "after", "result", "source"]
assert all(list(l) == keys for l in lines), lines
refused, started = lines
assert refused["object"] == "pump" and refused["source"] == "script", refused
assert refused["action"] == "flush：plc.run = true", refused
assert refused["result"] == "拒绝：fast_enough：转速不够，不能冲洗", refused
assert refused["before"] == refused["after"] == {"state": "stopped", "plc.run": False}, refused
assert started["action"] == "start：plc.run = true" and started["result"] == "成功", started
assert started["before"] == {"state": "stopped", "plc.run": False}, started
assert started["after"] == {"state": "running", "plc.run": True}, started
print("audit", len(lines), "lines")
PY
echo PASS
