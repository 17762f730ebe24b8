#!/bin/sh
# Closing the window of a project whose Modbus device never answers ends the run at once: the
# form's ModbusTcp control polls a loopback peer that reads every request and answers none (the
# control's time-out is the longest allowed, 60 s). The window is closed, as a window manager
# closes it, while the poll waits for its answer; the run ends well before the time-out, without
# asking the device again. Run under an X server from the checkout root:
#   tests/e2e/xvfb.sh tests/e2e/run_silent_modbus.sh
set -eu
here=$(dirname "$0")
. "$here/lib.sh"
export TOLVA_SCRIPTED_INPUT=1
FAIL_SHOW="peer err"

/usr/bin/python3 -u tests/peers/modbus_hostile.py --port 0 --answer silent --lifetime 150 > "$T/peer" 2>&1 &
PEER=$!
n=0
until PORT=$(head -n 1 "$T/peer" 2>/dev/null) && [ -n "$PORT" ] && [ "$PORT" -gt 0 ] 2>/dev/null; do
  n=$((n + 1)); [ "$n" -le 600 ] || fail "the peer did not start"
  sleep 0.05
done

P="$T/p"
mkdir -p "$P/forms/Main" "$P/scripts"
printf 'Project:\n    formatVersion = 2\n    title = "静默设备"\n    entryForm = "Main"\n' > "$P/silent.tv"
printf 'from Main import Main\napp = Application()\nmain_form = Main()\napp.run(main_form)\n' > "$P/scripts/startup.py"
printf 'class Main(Form):\n    pass\n' > "$P/forms/Main/Main.py"
cat > "$P/forms/Main/Main.fm" <<FM
Form Main:
    width = 300
    height = 200
    ModbusTcp plc:
        host = "127.0.0.1"
        port = $PORT
        timeout = 60000
        poll_interval = 100
        tags = "x = hr 1"
FM

run_project "$P"
wait_for "$T/peer" "REQ " 60
/usr/bin/python3 "$here/wm_close.py" "$WID"
# Ten seconds: the run ends long before the transaction's time-out.
n=0
while kill -0 "$APP_PID" 2>/dev/null; do
  n=$((n + 1)); [ "$n" -le 200 ] || fail "the run was still ending 10 s after its window closed"
  sleep 0.05
done
wait "$APP_PID" || fail "the run ended with code $?"
APP_PID=
grep -c '^REQ ' "$T/peer" | grep -qx 1 || fail "the peer was asked more than once"
echo PASS
