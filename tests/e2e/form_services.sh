#!/bin/sh
# The form services in a window without a display: an active Query fills its DataGrid from the
# data folder's data.db (the reference picture and the dumped columns); a preview refuses a
# database path outside its data folder and keeps running; an MqttClient subscribed on a real
# broker reports the published message with its state; a Browser without a web engine raises
# its on_error and keeps its placeholder.
set -eu
BIN=${TOLVA_E2E_BIN:-build/bin/tolva-window}
RENDER=${TOLVA_E2E_RENDER:-$(dirname "$BIN")/tolva-render}
export FONTCONFIG_FILE=${FONTCONFIG_FILE:-tests/fonts/fonts.conf}
export SDL_VIDEODRIVER=offscreen
T=$(mktemp -d)
BROKER=
trap '[ -n "$BROKER" ] && kill "$BROKER" 2>/dev/null; rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$T/dd"
sqlite3 "$T/dd/data.db" 'create table r(a,b); insert into r values (1,"泵"),(2,"阀");'
"$BIN" tests/fixtures/forms/db_grid.fm --data-dir "$T/dd" --screenshot "$T/g.png" \
  --quit-after-ms 800 --dump-state > "$T/out" 2> "$T/err"
"$RENDER" --compare tests/vesk-runtime/desktop_body/reference/db_grid.png "$T/g.png"
tail -n 1 "$T/out" | grep -qF '"columns":["a","b"]' || fail "grid columns: $(tail -n 1 "$T/out")"
tail -n 1 "$T/out" | grep -qF '"rows":[["1","泵"],["2","阀"]]' || fail "grid rows: $(tail -n 1 "$T/out")"

for file in '..\\x.db' 'con.db'; do
  "$BIN" tests/fixtures/forms/db_grid.fm --preview --data-dir "$T/dd" --set "db1.file_name=\"$file\"" \
    --quit-after-ms 300 > "$T/out" 2> "$T/err" || fail "the preview run of $file ended with an error"
  grep -qxF "预览数据库须使用会话内的相对文件路径：$(printf '%s' "$file" | sed 's/\\\\/\\/g')" "$T/err" ||
    fail "no refusal of $file: $(cat "$T/err")"
  grep -qF '"type":"quit"' "$T/out" || fail "the window of $file did not run to its end"
done
"$BIN" tests/fixtures/forms/db_grid.fm --preview --data-dir "$T/dd" --set 'db1.file_name="sub\\data.db"' \
  --quit-after-ms 300 > "$T/out" 2> "$T/err"
[ -f "$T/dd/sub/data.db" ] || fail "sub\\data.db was not opened: $(cat "$T/err")"

"$BIN" tests/fixtures/forms/browser.fm --quit-after-ms 300 --screenshot "$T/b.png" > "$T/out" 2> "$T/err"
grep -qF '"object":"web1","event":"on_error","args":["无法启动 WebView2 Runtime：' "$T/out" || fail "browser: $(cat "$T/out")"
"$RENDER" --compare tests/vesk-runtime/desktop_body/reference/browser_placeholder.png "$T/b.png"

if command -v mosquitto > /dev/null && command -v mosquitto_pub > /dev/null; then
  mkdir "$T/mq"
  /usr/bin/python3 tests/peers/mosquitto_held_port.py "$T/mq" > "$T/broker" 2>&1 &
  BROKER=$!
  n=0
  until [ -s "$T/mq/port" ]; do
    n=$((n + 1)); [ "$n" -gt 200 ] && fail "no port for mosquitto: $(cat "$T/broker")"; sleep 0.05
  done
  PORT=$(cat "$T/mq/port")
  n=0
  until grep -qF "Opening ipv4 listen socket on port $PORT" "$T/broker" 2>/dev/null; do
    n=$((n + 1)); [ "$n" -gt 200 ] && fail "mosquitto did not start: $(cat "$T/broker")"; sleep 0.05
  done
  "$BIN" tests/fixtures/forms/mqtt.fm --set "mq1.port=$PORT" --quit-after-ms 3000 > "$T/out" 2> "$T/err" &
  APP=$!
  n=0
  until grep -qF '"event":"on_connect"' "$T/out" 2>/dev/null; do
    n=$((n + 1)); [ "$n" -gt 200 ] && fail "no on_connect: $(cat "$T/out" "$T/err")"; sleep 0.05
  done
  # The client subscribes right after its connect is acknowledged; publish until it hears one.
  n=0
  until grep -qF '"event":"on_message"' "$T/out" 2>/dev/null; do
    n=$((n + 1)); [ "$n" -gt 40 ] && fail "no on_message: $(cat "$T/out")"
    mosquitto_pub -p "$PORT" -t plant/t -m 21.5; sleep 0.05
  done
  wait "$APP"
  grep -qF '{"kind":"event","type":"ui","form":"mqtt","object":"mq1","event":"on_message","state":{"last_topic":"plant/t","last_payload":"21.5",' "$T/out" ||
    fail "message: $(grep on_message "$T/out")"
else
  fail "mosquitto is not installed (scripts/bootstrap installs it)"
fi
echo PASS
