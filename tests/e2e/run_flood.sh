#!/bin/sh
# A window under floods: TolvaRuntime runs a form with an MqttClient and a Udp control (run under
# an X server: xvfb-run -a or tests/e2e/xvfb.sh) while a broker floods it with PUBLISH packets and
# a UDP peer with datagrams (tests/peers/flood.py), each for a few seconds. Throughout, the Studio
# asks for the form over TCP every 50 ms: every answer comes within 100 ms, the labels the
# scripts write keep changing, the resident memory stays bounded, and the dropped events are
# logged. Prints the figures. Run from the checkout root:
#   xvfb-run -a tests/e2e/run_flood.sh   (TOLVA_E2E_BIN names TolvaRuntime, default build/bin/TolvaRuntime)
set -eu
BIN=${TOLVA_E2E_BIN:-build/bin/TolvaRuntime}
PY=${PY:-python3}
SECONDS_EACH=${TOLVA_E2E_FLOOD_SECONDS:-8}
export FONTCONFIG_FILE=${FONTCONFIG_FILE:-tests/fonts/fonts.conf}
unset SDL_VIDEODRIVER
# A sanitized runtime keeps every freed block in quarantine; at the default 256 MB it is still
# filling during the flood, which reads as growth. A small quarantine fills within the first
# second, so what grows afterwards is ours.
if [ "${TOLVA_E2E_SANITIZED:-}" = 1 ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:-}:quarantine_size_mb=16"
fi
T=$(mktemp -d)
APP_PID= MQ_PID= UDP_PID=
cleanup() {
  for p in "$APP_PID" "$MQ_PID" "$UDP_PID"; do [ -n "$p" ] && kill "$p" 2>/dev/null || true; done
  rm -rf "$T"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in driver.out err mqtt udp; do [ -f "$T/$f" ] && { echo "--- $f" >&2; tail -n 40 "$T/$f" >&2; }; done
  exit 1
}
# port_of FILE: the first line a peer prints, once it is there.
port_of() {
  n=0
  until [ -s "$1" ] && head -n 1 "$1" | grep -qx '[0-9][0-9]*'; do
    n=$((n + 1)); [ "$n" -gt 200 ] && fail "no port in $1"; sleep 0.05
  done
  head -n 1 "$1"
}

"$PY" tests/peers/flood.py mqtt --wait-for "$T/mqtt.go" --for "$SECONDS_EACH" --lifetime 120 > "$T/mqtt" 2>&1 &
MQ_PID=$!
"$PY" tests/peers/flood.py udp --wait-for "$T/udp.go" --for "$SECONDS_EACH" --lifetime 120 > "$T/udp" 2>&1 &
UDP_PID=$!
MQ_PORT=$(port_of "$T/mqtt")
UDP_PORT=$(port_of "$T/udp")

# The run log is beside the program when its folder is writable, else in the data folder.
LOGS="$(dirname "$BIN")/TolvaRuntime.log $T/data/Tolva/logs/TolvaRuntime.log"
dropped_lines() { cat $LOGS 2>/dev/null | grep -c "events dropped" || true; }
DROPPED_BEFORE=$(dropped_lines)
cp -r tests/fixtures/run/flood "$T/project"
sed -i "s/^        port = 1$/        port = $MQ_PORT/; s/^        remote_port = 1$/        remote_port = $UDP_PORT/" \
  "$T/project/forms/Main/Main.fm"
XDG_DATA_HOME="$T/data" \
  "$BIN" --studio-tcp 127.0.0.1:0 "$T/project" --launch-result "$T/lr.fm" < /dev/null > /dev/null 2> "$T/err" &
APP_PID=$!
n=0
until [ -s "$T/lr.fm" ]; do
  n=$((n + 1))
  [ "$n" -gt 600 ] && fail "no LaunchResult file"
  kill -0 "$APP_PID" 2>/dev/null || fail "the runtime ended before announcing itself"
  sleep 0.05
done

"$PY" - "$T/lr.fm" "$APP_PID" "$SECONDS_EACH" "$T" > "$T/driver.out" 2>&1 <<'PYEOF' || fail "driver"
import json, os, re, socket, sys, time

lr, pid, seconds, folder = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
text = open(lr, encoding="utf-8").read()
port = int(re.search(r"^    debug_port = (\d+)$", text, re.M).group(1))
token = re.search(r'^    session_token = "((?:[^"\\]|\\.)*)"$', text, re.M).group(1)
sock = socket.create_connection(("127.0.0.1", port), timeout=30)
buf = b""
seq = 0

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

def query():
    """The form's query reply and how long it took, in ms."""
    global seq
    seq += 1
    start = time.monotonic()
    send({"kind": "query", "seq": seq, "form": "Main"})
    reply = read(lambda m: m.get("kind") == "query_reply" and m.get("seq") == seq)
    return reply, (time.monotonic() - start) * 1000

def rss_mb():
    for line in open("/proc/%s/status" % pid):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    raise SystemExit("no VmRSS")

def sent(log):
    counts = [int(l.split()[1]) for l in open(log) if l.startswith("SENT ")]
    return counts[-1] if counts else 0

def flood(name, peer, label):
    log = os.path.join(folder, peer)
    open(log + ".go", "w").close()
    deadline = time.monotonic() + 20
    while "FLOODING" not in open(log).read():
        assert time.monotonic() < deadline, "the %s peer never began its flood" % name
        time.sleep(0.05)
    before = rss_mb()
    times, rss, shown = [], [], set()
    end = time.monotonic() + seconds
    while time.monotonic() < end and "DONE" not in open(log).read():
        reply, ms = query()
        times.append(ms)
        rss.append(rss_mb())
        shown.add(reply["texts"][label])
        time.sleep(0.05)
    times.sort()
    grow = max(rss) - before
    late = max(rss[len(rss) // 2:]) - max(rss[:len(rss) // 2])
    print("%s flood: %d messages sent in %.0f s; %d queries, answer median %.1f ms, max %.1f ms; "
          "RSS %.0f MB before, at most %.0f MB during (second half grew %.1f MB); %d label values shown"
          % (name, sent(log), seconds, len(times), times[len(times) // 2], times[-1], before, max(rss), late, len(shown)))
    assert times[-1] < 100, "an answer took %.1f ms" % times[-1]
    assert len(shown) > 3, "the scripts did not keep up at all: %r" % sorted(shown)[:5]
    # A sanitized run pads every block and keeps freed ones in quarantine, so its total says
    # nothing of our queues; that memory stops growing still holds.
    if os.environ.get("TOLVA_E2E_SANITIZED") != "1":
        assert grow < 150, "memory grew by %.0f MB" % grow
    assert late < 30, "memory kept growing: %.1f MB in the second half" % late

send({"kind": "auth", "token": token})
assert read(lambda m: m.get("kind") == "auth_reply")["ok"] is True
deadline = time.monotonic() + 30
while not query()[0].get("open"):
    assert time.monotonic() < deadline, "the main form never opened"
    time.sleep(0.1)
flood("MQTT", "mqtt", "lblMqtt")
flood("UDP", "udp", "lblUdp")
PYEOF
cat "$T/driver.out"
[ "$(dropped_lines)" -gt "$DROPPED_BEFORE" ] || fail "no log line of dropped events in $LOGS"
echo PASS
