#!/bin/sh
# A lost device looks lost: a project reads a pymodbus server through objects.fm; a Gauge, a
# Device and a Label are bound to its points and a Trend samples one into history.db. The
# server is stopped (it hangs: reads time out) and continued, then killed (connections are
# refused). While the device is gone the Gauge is stale and the Device's quality is not good;
# history.db holds no value for the samples taken then; once the device answers again the faces
# are good and values are stored again. A timer of the form prints what the form shows.
# Run under an X server from the checkout root: tests/e2e/xvfb.sh tests/e2e/run_device_lost.sh
set -eu
. "$(dirname "$0")/lib.sh"

start_modbus_peer 150 --hr 0=215

P="$T/p"
mkdir -p "$P/forms/Main" "$P/scripts" "$P/objects"
cat > "$P/lost.tv" <<'TV'
Project:
    formatVersion = 2
    title = "设备离线"
    entryForm = "Main"
TV
cat > "$P/objects/objects.fm" <<FM
Objects:
    ModbusTcp plc:
        host = "127.0.0.1"
        port = $PORT
        poll_interval = 100
        timeout = 300
        tags = "temp = hr 1 scale 0.1; run = coil 1"
    Equipment pump:
        running_point = "plc.run"
        value_point = "plc.temp"
FM
cat > "$P/forms/Main/Main.fm" <<'FM'
Form Main:
    text = "离线"
    width = 480
    height = 320
    Gauge g:
        left = 10
        top = 10
        width = 150
        height = 150
        value <- plc.temp
    Device d:
        object = "pump"
        left = 180
        top = 10
        width = 80
        height = 80
    Label l:
        left = 280
        top = 10
        width = 150
        height = 24
        text <- plc.temp
    Trend t1:
        left = 10
        top = 170
        width = 460
        height = 140
        sample_interval = 0.2
        series:
            "温度":
                source = "plc.temp"
    Timer timer1:
        interval = 200
        onTimer -> timer1_timer
FM
cat > "$P/forms/Main/Main.py" <<'PY'
import time


class Main(Form):
    def timer1_timer(self):
        print("面", time.time(), self.g.stale, self.d.quality, self.l.text)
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
# mark: remembers how far the error stream has come; face looks only at what follows.
FROM=1
mark() { FROM=$(( $(wc -l < "$T/err") + 1 )); }
# face STALE QUALITY: waits for a timer line after the mark showing that face; prints its time.
face() {
  n=0
  while :; do
    line=$(tail -n "+$FROM" "$T/err" | grep "^面 .* $1 $2 " | head -n 1 || true)
    if [ -n "$line" ]; then
      echo "$line" | cut -d' ' -f2
      return 0
    fi
    n=$((n + 1))
    [ "$n" -le 600 ] || return 1
    sleep 0.05
  done
}
face False good > /dev/null || fail "the form never showed the live device"
grep -q "^面 .* False good 21.50$" "$T/err" || fail "the label does not show 21.50"

mark
kill -STOP "$PEER"
LOST=$(face True bad) || fail "a hung device still looks alive"
sleep 1
mark
LAST_LOST=$(grep "^面 .* True bad " "$T/err" | tail -n 1 | cut -d" " -f2)
kill -CONT "$PEER"
face False good > /dev/null || fail "the device did not come back"
sleep 1

mark
kill "$PEER"
wait "$PEER" 2>/dev/null || true
PEER=
# Refused connections keep the last value, which is then uncertain.
DEAD=$(face True uncertain) || fail "a dead device still looks alive"
grep -q "^面 .* True uncertain 21.50$" "$T/err" || fail "the last value is not kept"
sleep 1
stop_app

# history.db: the samples taken while the form showed the outage have no value, there were
# such samples, and values were stored before and after.
/usr/bin/python3 - "$P/.runtime/history.db" "$LOST" "$LAST_LOST" "$DEAD" <<'PY' || fail "history.db holds good samples for the outage"
import sqlite3, sys
db, lost, last_lost, dead = sys.argv[1], *map(float, sys.argv[2:])
rows = sqlite3.connect(db).execute("select time, value from samples where trend = 't1' order by time").fetchall()
hung = [v for t, v in rows if lost <= t <= last_lost]
gone = [v for t, v in rows if t >= dead]
ok = [v for t, v in rows if t < lost and v is not None]
again = [v for t, v in rows if last_lost < t < dead and v is not None]
print("samples", len(rows), "hung", len(hung), "gone", len(gone), "good before", len(ok), "good between", len(again))
bad = [v for v in hung + gone if v is not None]
sys.exit(0 if hung and gone and ok and again and not bad else 1)
PY
echo PASS
