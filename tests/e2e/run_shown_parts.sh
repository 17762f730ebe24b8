#!/bin/sh
# A running project in a real window, under a Studio's control: the controls of a Popup that is
# closed have no parts in the Studio's query, and once a real click on the button opens it, the
# Expander inside has its header; the form's Trend samples a point the plant has and one it
# lacks, and the one it lacks gets samples without a value (gaps) in the chart and in the
# history, not nothing. Run under an X server from the checkout root:
#   tests/e2e/xvfb.sh tests/e2e/run_shown_parts.sh
set -eu
BIN=${TOLVA_E2E_BIN:-build/bin/TolvaRuntime}
T=$(mktemp -d)
FORM=
. "$(dirname "$0")/lib.sh"
unset TOLVA_SCRIPTED_INPUT
cp -r tests/fixtures/run/shown_parts "$T/p"
"$BIN" --studio-tcp 127.0.0.1:0 "$T/p" --launch-result "$T/lr.fm" > "$T/out" 2> "$T/err" &
APP_PID=$!
n=0
until [ -s "$T/lr.fm" ]; do
  n=$((n + 1)); [ "$n" -le 600 ] || fail "no LaunchResult file"
  sleep 0.05
done
# play NAME: the Studio session $T/NAME.jsonl against the running program.
play() {
  python3 tests/studio/client.py --launch-result "$T/lr.fm" "$T/$1.jsonl" > "$T/client" 2>&1 ||
    { cat "$T/client" >&2; fail "the Studio session $1 failed"; }
}
cat > "$T/closed.jsonl" <<'STEPS'
{"poll": {"kind": "query", "seq": 1, "form": "Main"}, "until": {"kind": "query_reply", "seq": 1, "ok": true, "open": true}, "within_ms": 30000, "skip": ["status", "output"]}
{"send": {"kind": "query", "seq": 2, "form": "Main"}}
{"expect": {"kind": "query_reply", "seq": 2, "ok": true, "parts": {"$not_contains": "\"more\""}}, "skip": ["status", "output"]}
{"poll": {"kind": "query", "seq": 4, "form": "Main"}, "until": {"kind": "query_reply", "seq": 4, "trends": {"tr": {"series": {"L": {"$not_contains": "\"points\": 0,"}, "X": {"$not_contains": "\"points\": 0,"}}}}}, "within_ms": 15000, "skip": ["status", "output"]}
STEPS
play closed
WID=$(xdotool search --sync --pid "$APP_PID" | head -n 1)
cat > "$T/open.jsonl" <<'STEPS'
{"poll": {"kind": "query", "seq": 3, "form": "Main"}, "until": {"kind": "query_reply", "seq": 3, "ok": true, "parts": {"$json_contains": "\"object\": \"more\", \"part\": \"header\""}}, "within_ms": 10000, "skip": ["status", "output"]}
STEPS
# Under a Studio the scripts' output goes to the Studio: the query tells when the click has been
# taken. A click that reaches the window before it takes pointer input is lost: up to three.
tries=0
until xdotool mousemove --window "$WID" 60 26 click 1 &&
      python3 tests/studio/client.py --launch-result "$T/lr.fm" "$T/open.jsonl" > "$T/client" 2>&1; do
  tries=$((tries + 1))
  [ "$tries" -lt 3 ] || { cat "$T/client" >&2; fail "the opened popup's Expander has no parts"; }
done
[ -z "${TOLVA_E2E_KEEP:-}" ] || import -window "$WID" "$TOLVA_E2E_KEEP"
stop_app
# The history holds the gaps of the point the plant lacks and the values of the one it has.
count() { sqlite3 "$T/p/.runtime/history.db" "select count(*) from samples where series = '$1' and $2"; }
[ "$(count X 'value is null')" -gt 0 ] || fail "the history has no gaps for the point the plant lacks"
[ "$(count X 'value is not null')" -eq 0 ] || fail "the point the plant lacks has values in the history"
[ "$(count L 'value = 91.5')" -gt 0 ] || fail "the history has no values of the point the plant has"
echo PASS
