#!/bin/sh
# An ordinary preview keeps devices and outside services off; a normal run of the same project
# reaches them. The project has a ModbusTcp control on a live pymodbus server, a Database whose
# file lies outside the data folder and a Browser on a local web server. The preview is opened
# by a Studio library through the host table (not live, with its own session data folder): the
# server sees no client, the database is refused with the preview text and its file is never
# made, and the web server sees no request. Run under an X server from the checkout root:
# tests/e2e/xvfb.sh tests/e2e/preview_services.sh
set -eu
BIN=${TOLVA_E2E_BIN:-build/bin/TolvaRuntime}
STUB=${TOLVA_E2E_STUB:-build/tests/stub_studio_host.so}
T=$(mktemp -d)
PIDS=
finish() {
  for p in $PIDS; do kill "$p" 2>/dev/null || true; done
  rm -rf "$T"
}
trap finish EXIT
fail() {
  echo "FAIL: $1" >&2
  [ -f "$T/out" ] && cat "$T/out" >&2
  exit 1
}
export FONTCONFIG_FILE=${FONTCONFIG_FILE:-$(pwd)/tests/fonts/fonts.conf}
export LOCALAPPDATA="$T/appdata"
unset SDL_VIDEODRIVER

# Both peers take a port of their own and say which on their first line.
/usr/bin/python3 -u tests/peers/pymodbus_server.py --port 0 --lifetime 120 --client-log "$T/clients" > "$T/modbus" &
PIDS="$PIDS $!"
/usr/bin/python3 -u tests/peers/http_peer.py --lifetime 120 > "$T/http" &
PIDS="$PIDS $!"
n=0
until grep -q '^ready ' "$T/modbus" 2>/dev/null && [ -s "$T/http" ]; do
  n=$((n + 1)); [ "$n" -le 1200 ] || fail "the peers did not start"
  sleep 0.05
done
MODBUS_PORT=$(sed -n 's/^ready //p' "$T/modbus")
HTTP_PORT=$(head -n 1 "$T/http")
count() { /usr/bin/python3 -c 'import sys, urllib.request; print(urllib.request.urlopen("http://127.0.0.1:%s/count" % sys.argv[1]).read().decode())' "$HTTP_PORT"; }

mkdir -p "$T/runs/project/forms/Main" "$T/runs/project/scripts" "$T/session"
P="$T/runs/project"
cat > "$P/preview.tv" <<TV
Project:
    formatVersion = 2
    title = "预览"
    entryForm = "Main"
TV
cat > "$P/scripts/startup.py" <<'PY'
from Main import Main
app = Application()
main_form = Main()
app.run(main_form)
PY
cat > "$P/forms/Main/Main.fm" <<FM
Form Main:
    text = "预览"
    width = 480
    height = 320
    ModbusTcp mb1:
        host = "127.0.0.1"
        port = $MODBUS_PORT
        left = 400
        top = 10
    Database db1:
        file_name = "..\\\\outside.db"
        left = 400
        top = 60
    Query q1:
        database = "db1"
        sql = "select 1"
        active = true
        left = 400
        top = 110
    Browser web1:
        url = "http://127.0.0.1:$HTTP_PORT/echo"
        left = 8
        top = 8
        width = 380
        height = 300
    Timer timer1:
        interval = 3000
        onTimer -> timer1_on_timer
FM
cat > "$P/forms/Main/Main.py" <<'PY'
# Asks each outside service once, prints what it answered, then ends the run.
class Main(Form):
    def timer1_timer(self):
        self.timer1.enabled = False
        try:
            self.mb1.read_holding(0, 1)
            print("modbus: answered")
        except Exception as e:
            print("modbus: " + str(e))
        try:
            self.web1.reload()
            print("browser: accepted")
        except Exception as e:
            print("browser: " + str(e))
        self.close()
PY

# The preview: the runtime with the Studio library behind it.
/usr/bin/python3 - "$BIN" "$STUB" "$T/studio" <<'PY'
import hashlib, struct, sys
runtime, library, out = sys.argv[1:]
lib = open(library, "rb").read()
with open(out, "wb") as f:
    f.write(open(runtime, "rb").read() + lib + b"TOLVASTD" + struct.pack("<IQ", 1, len(lib)) + hashlib.sha256(lib).digest())
PY
chmod +x "$T/studio"
STUB_PROJECT="$P" STUB_PREVIEW_DATA="$T/session" timeout 90 "$T/studio" > "$T/out" 2>&1 || fail "the preview ended with $?"
grep -qF '"state":"exited"' "$T/out" || fail "the preview did not run to its end"
grep -qF '"text":"modbus: 普通预览已禁用外部设备和服务\n"' "$T/out" || fail "no preview answer from the ModbusTcp control"
grep -qF '"text":"browser: 普通预览已禁用外部设备和服务\n"' "$T/out" || fail "no preview answer from the Browser"
grep -qF '预览数据库须使用会话内的相对文件路径：..\\outside.db' "$T/out" || fail "the database outside the session was not refused"
[ ! -e "$T/runs/outside.db" ] || fail "the preview made the database outside its data folder"
[ ! -s "$T/clients" ] || fail "the preview connected to the Modbus server: $(cat "$T/clients")"
[ "$(count)" = 0 ] || fail "the preview reached the web server"

# The normal run of the same project reaches all three.
timeout 90 "$BIN" "$P" > "$T/out" 2>&1 || fail "the normal run ended with $?"
grep -qxF 'modbus: answered' "$T/out" || fail "the ModbusTcp control did not answer"
[ -s "$T/clients" ] || fail "the normal run did not connect to the Modbus server"
[ -e "$T/runs/outside.db" ] || fail "the normal run did not open its database"
[ "$(count)" != 0 ] || fail "the normal run did not load the web page"
echo PASS
