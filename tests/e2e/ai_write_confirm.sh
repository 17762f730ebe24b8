#!/bin/sh
# An AI write confirmed by a real click: TolvaRuntime on a copy of the equipment fixture in a real
# window (run under an X server: xvfb-run -a or tests/e2e/xvfb.sh), the Studio asks over TCP to
# write 12.5 into the set point; xdotool clicks 允许执行 in the dialog, the point is written through
# the gate and the bound label shows 12.50. A second request answered with the Return key is
# refused: the dialog's default button is "no". Run from the checkout root:
#   xvfb-run -a tests/e2e/ai_write_confirm.sh   (TOLVA_E2E_BIN names TolvaRuntime, default build/bin/TolvaRuntime)
set -eu
. "$(dirname "$0")/lib.sh"
PY=${PY:-python3}
FAIL_SHOW="driver.out err"

cp -r tests/fixtures/ai/equipment "$T/project"
studio_tcp_run "$T/project"

"$PY" - "$T/lr.fm" "$APP_PID" > "$T/driver.out" 2>&1 <<'PYEOF' || fail "driver"
import json, re, socket, subprocess, sys, time

text = open(sys.argv[1], encoding="utf-8").read()
port = int(re.search(r"^    debug_port = (\d+)$", text, re.M).group(1))
token = re.search(r'^    session_token = "((?:[^"\\]|\\.)*)"$', text, re.M).group(1)
sock = socket.create_connection(("127.0.0.1", port), timeout=30)
buf = b""

def send(m):
    sock.sendall(json.dumps(m, ensure_ascii=False).encode() + b"\n")

def read(match, seconds=30):
    global buf
    deadline = time.monotonic() + seconds
    while True:
        while b"\n" in buf:
            line, buf = buf.split(b"\n", 1)
            m = json.loads(line)
            if match(m):
                return m
        if time.monotonic() > deadline:
            raise SystemExit("no matching line")
        sock.settimeout(max(0.1, deadline - time.monotonic()))
        data = sock.recv(65536)
        if not data:
            raise SystemExit("the runtime closed the link")
        buf += data

def query(form, seq):
    send({"kind": "query", "seq": seq, "form": form})
    return read(lambda m: m.get("kind") == "query_reply" and m.get("seq") == seq)

send({"kind": "auth", "token": token})
assert read(lambda m: m.get("kind") == "auth_reply")["ok"] is True
deadline = time.monotonic() + 30
while not query("Main", 0).get("open"):
    assert time.monotonic() < deadline, "the main form never opened"
    time.sleep(0.1)

def dialog_window(seq, old=()):
    """The dialog's query reply and its X window."""
    names = {}
    deadline = time.monotonic() + 20
    while True:
        modal = query("Main", seq).get("modal")
        if modal and modal != "Main":
            break
        assert time.monotonic() < deadline, "no dialog"
        time.sleep(0.1)
    reply = query(modal, seq + 1)
    wid = ""
    while not wid:
        assert time.monotonic() < deadline, "no dialog window: %r" % names
        names = {}
        for w in subprocess.run(["xdotool", "search", "--pid", sys.argv[2]], capture_output=True, text=True).stdout.split():
            names[w] = subprocess.run(["xdotool", "getwindowname", w], capture_output=True, text=True).stdout.strip()
        wid = next((w for w, n in names.items() if n == reply["title"] and w not in old), "")
        time.sleep(0.1)
    return reply, wid

send({"kind": "ai_write", "seq": 1, "object": "plc", "point": "setpoint", "value": 12.5, "session": "s1",
      "reason": "调温", "wait": 30})
reply, wid = dialog_window(10)
shown = "".join(v for v in reply["texts"].values() if isinstance(v, str))
assert any(isinstance(v, str) and v.startswith("AI 会话 s1 请求写入设备：") for v in reply["texts"].values()), reply["texts"]
assert "plc.setpoint：20.00 → 12.50 ℃" in shown, shown
r = reply["rects"]["btn_yes"]
x, y = int(r[0] + r[2] / 2), int(r[1] + r[3] / 2)
subprocess.run(["xdotool", "mousemove", "--window", wid, str(x), str(y), "click", "1"], check=True)
done = read(lambda m: m.get("kind") == "ai_write_reply" and m.get("seq") == 1)
assert done["ok"] is True and done["record"]["result"] == "成功", done
assert done["record"]["permission"] == "Execute（用户确认）" and done["record"]["after"] == 12.5, done
label = query("Main", 20)["texts"]["lblSetpoint"]
assert label == "12.50", label

send({"kind": "ai_write", "seq": 2, "object": "plc", "point": "setpoint", "value": 30, "session": "s1"})
first = wid
reply, wid = dialog_window(30, (first,))
subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=True)
subprocess.run(["xdotool", "key", "Return"], check=True)
refused = read(lambda m: m.get("kind") == "ai_write_reply" and m.get("seq") == 2)
assert refused["ok"] is False and refused["error"] == "用户拒绝了这次写入", refused
assert refused["record"]["result"] == "拒绝：用户拒绝", refused
assert query("Main", 40)["texts"]["lblSetpoint"] == "12.50"
print("driver done")
PYEOF
kill "$APP_PID" 2>/dev/null || true
wait "$APP_PID" 2>/dev/null || true
APP_PID=
echo PASS
