#!/bin/sh
# A form that closes lets go of its devices at once: a running project opens a second form whose
# TcpClient connects to a real TCP peer on loopback. The form is closed once by its script
# (self.close() when connected) and once by its window's close button, as a window manager
# closes it; each time the peer sees the connection end while the main form is still running,
# not when the run ends.
# Run under an X server from the checkout root: tests/e2e/xvfb.sh tests/e2e/run_closed_port.sh
set -eu
here=$(dirname "$0")
. "$here/lib.sh"
export TOLVA_SCRIPTED_INPUT=1
FAIL_SHOW="peer err"

# One connection to a fresh peer: "accepted" when it comes, "ended" when the client closes it.
start_peer() {
  /usr/bin/python3 -u -c '
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
print("ready", s.getsockname()[1])
c, _ = s.accept()
print("accepted")
while c.recv(4096):
    pass
print("ended")
' > "$T/peer" 2>&1 &
  PEER=$!
  wait_for "$T/peer" "ready " 30
  PORT=$(sed -n 's/^ready //p' "$T/peer")
  rm -rf "$T/p"
  cp -r tests/fixtures/run/closed_port "$T/p"
  sed -i "s/port = 1\$/port = $PORT/" "$T/p/forms/Sub/Sub.fm"
}

# By its script.
start_peer
"$BIN" "$T/p" > "$T/out" 2> "$T/err" &
APP_PID=$!
wait_for "$T/peer" "accepted" 60
wait_for "$T/err" "sub closed" 60
wait_for "$T/peer" "ended" 20
kill -0 "$APP_PID" 2>/dev/null || fail "the run ended with the form"
grep -qF "sub connected" "$T/err" || fail "no on_connect"
stop_app

# By its window's close button.
start_peer
sed -i '/self.close()/d' "$T/p/forms/Sub/Sub.py"
"$BIN" "$T/p" > "$T/out" 2> "$T/err" &
APP_PID=$!
wait_for "$T/peer" "accepted" 60
wait_for "$T/err" "sub connected" 60
# The window of the form Sub, found among the run's windows by its title.
SUB=
n=0
while [ -z "$SUB" ]; do
  for w in $(xdotool search --pid "$APP_PID" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w")" = "端口窗体" ] && SUB=$w
  done
  n=$((n + 1)); [ "$n" -le 600 ] || fail "no window of the form Sub"
  [ -n "$SUB" ] || sleep 0.05
done
/usr/bin/python3 "$here/wm_close.py" "$SUB"
wait_for "$T/err" "sub closed" 20
wait_for "$T/peer" "ended" 20
kill -0 "$APP_PID" 2>/dev/null || fail "the run ended with the form closed by its button"
stop_app
echo PASS
