#!/bin/sh
# The Browser control in a real window: a page of a local web server, then the project's own
# page through veskweb://project/ (with two frames: its own frame page, which is no navigation of
# the page, and a file address its frame may not load), a file address refused, and the page's
# web messages reaching the scripts only once the control's bridge is on, and a write of its "url"
# loading a page again. Run under an X server from the checkout
# root: xvfb-run -a tests/e2e/browser.sh
set -eu
BIN=${TOLVA_E2E_BIN:-build/bin/TolvaRuntime}
T=$(mktemp -d)
SERVER_PID=
finish() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
  rm -rf "$T"
}
trap finish EXIT
# Absolute: the web engine's own processes do not start in the checkout.
export FONTCONFIG_FILE=${FONTCONFIG_FILE:-$(pwd)/tests/fonts/fonts.conf}
unset SDL_VIDEODRIVER
export TOLVA_SCRIPTED_INPUT=1

mkdir -p "$T/site"
printf '<!DOCTYPE html><html><head><meta charset="utf-8"><title>本地页</title></head><body>本地</body></html>' \
  > "$T/site/page.html"
# The server takes a free port itself and says which on its first line.
/usr/bin/python3 -u -c '
import http.server, socketserver, sys, os
os.chdir(sys.argv[1])
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *a): pass
with socketserver.TCPServer(("127.0.0.1", 0), Quiet) as s:
    print(s.server_address[1], flush=True)
    s.serve_forever()
' "$T/site" > "$T/port" &
SERVER_PID=$!
n=0
until [ -s "$T/port" ]; do
  n=$((n + 1)); [ "$n" -le 400 ] || { echo "FAIL: the web server did not start" >&2; exit 1; }
  sleep 0.05
done
PORT=$(head -n 1 "$T/port")
PAGE="http://127.0.0.1:$PORT/page.html"

cp -r tests/fixtures/web/browser "$T/project"
sed -i "s|^        url = \"\"|        url = \"$PAGE\"|" "$T/project/forms/Main/Main.fm"
status=0
# The runtime holds secrets (AI keys, the device service's token) that the web engine's own
# processes must not carry: every process of the run is looked at while it lives.
export TOLVA_AI_KEY=secret-ai-key OPENAI_API_KEY=secret-openai DEEPSEEK_API_KEY=secret-deepseek \
  TOLVA_AI_TOKEN=secret-ai-token tolva_ai_key=secret-lower-key TOLVA_VORARA_SERVICE='127.0.0.1:9#secret-service'
# The scripts' prints come on the error stream when no Studio is attached.
timeout 90 "$BIN" "$T/project" > "$T/out" 2>&1 &
RUN=$!
/usr/bin/python3 tests/e2e/run_children.py "$RUN" > "$T/children" &
WATCH=$!
wait "$RUN" || status=$?
wait "$WATCH" || true
fail() {
  echo "FAIL: $1" >&2
  cat "$T/out" >&2
  exit 1
}
[ "$status" = 0 ] || fail "the run ended with $status"
has() { grep -qxF -- "$1" "$T/out" || fail "no line: $1"; }
has 'on_ready'
has "on_navigation {\"http_status\": 200, \"ok\": true, \"url\": \"$PAGE\", \"web_error\": 0}"
has 'on_title_changed "本地页"'
has 'on_navigation_starting "veskweb://project/index.html"'
has 'on_navigation {"http_status": 200, "ok": true, "url": "veskweb://project/index.html", "web_error": 0}'
has 'on_title_changed "项目页"'
has 'navigate file: Browser 支持 HTTPS、HTTP 和 veskweb://project/ 地址'
has 'done'
has 'url written: navigated'
# The page posts ten times a second from the start; with the bridge off nothing arrived.
first_message=$(grep -n '^on_web_message ' "$T/out" | head -n 1 | cut -d: -f1)
bridge_on=$(grep -nxF 'bridge on' "$T/out" | head -n 1 | cut -d: -f1)
[ -n "$first_message" ] && [ -n "$bridge_on" ] || fail "no web message, or the bridge never turned on"
[ "$first_message" -gt "$bridge_on" ] || fail "a web message arrived while the bridge was off"
grep -q '^on_web_message {"data_frame": "about:blank", "from": "page", "n": [0-9]*}$' "$T/out" ||
  fail "the web message is not the page's, or its data frame was loaded"
started=$(grep '^on_navigation_starting ' "$T/out" | tr '\n' ' ')
[ "$started" = "on_navigation_starting \"$PAGE\" on_navigation_starting \"veskweb://project/index.html\" on_navigation_starting \"$PAGE\" " ] ||
  fail "a frame was taken for the page's navigation: $started"
grep -q '^on_error' "$T/out" && fail "an on_error was raised"
grep -q '^WebKitWebProces' "$T/children" && grep -q '^WebKitNetworkPr' "$T/children" ||
  fail "the web engine's processes were not seen: $(cat "$T/children")"
grep -q ' secret$' "$T/children" && fail "a process the runtime started carries a secret: $(grep ' secret$' "$T/children")"
echo PASS
