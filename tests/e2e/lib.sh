# Helpers of the end-to-end scripts, most of them run under an X server (xvfb-run): start the
# program with its output in files, wait for lines it prints (never for fixed times), and find its window.
# Sourced right after `set -eu`. It sets BIN to the program under test (TOLVA_E2E_BIN, by default
# build/bin/TolvaRuntime; a script of another program sets its own default after it), RENDER to
# tolva-render (TOLVA_E2E_RENDER, by default beside BIN) and T to a temporary folder removed on
# exit, and turns scripted input off: these scripts send real X input (one that wants the
# scripted kind exports TOLVA_SCRIPTED_INPUT=1 after it). start_app runs FORM.
BIN=${TOLVA_E2E_BIN:-build/bin/TolvaRuntime}
RENDER=${TOLVA_E2E_RENDER:-$(dirname "$BIN")/tolva-render}
T=$(mktemp -d)
unset TOLVA_SCRIPTED_INPUT
# Absolute: fontconfig itself looks a relative name up among its own folders (the message box
# reads it through fontconfig directly).
export FONTCONFIG_FILE=${FONTCONFIG_FILE:-$(pwd)/tests/fonts/fonts.conf}
unset SDL_VIDEODRIVER
APP_PID=
XCLIP_PID=
# A peer the script runs (a device or server the program talks to); a stopped one is continued
# first so that it can end.
PEER=
# The chat stub the script runs (start_chat_stub).
STUB=

cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$STUB" ] && kill "$STUB" 2>/dev/null || true
  [ -n "$XCLIP_PID" ] && kill "$XCLIP_PID" 2>/dev/null || true
  [ -n "$PEER" ] && kill -CONT "$PEER" 2>/dev/null && kill "$PEER" 2>/dev/null || true
  rm -rf "$T"
}
trap cleanup EXIT

# fail TEXT: ends the script as failed, showing those files of $T named in FAIL_SHOW (the
# program's error stream unless the script names others) that exist.
FAIL_SHOW=err
fail() {
  echo "FAIL: $1" >&2
  for f in $FAIL_SHOW; do [ -f "$T/$f" ] && cat "$T/$f" >&2; done
  exit 1
}

# start_modbus_peer SECONDS [ARGS...]: a pymodbus server on a free loopback port for SECONDS
# (ARGS go to tests/peers/pymodbus_server.py), as PEER, with its port in PORT.
start_modbus_peer() {
  lifetime=$1
  shift
  /usr/bin/python3 -u tests/peers/pymodbus_server.py --port 0 --lifetime "$lifetime" "$@" > "$T/modbus" 2>&1 &
  PEER=$!
  wait_for "$T/modbus" "ready " 60
  PORT=$(sed -n 's/^ready //p' "$T/modbus")
}

# start_chat_stub REPLIES.json: the chat stub (tests/peers/chat_stub.py) answering with REPLIES on a
# free loopback port for 120 s, its requests logged in $T/log.jsonl, as STUB, with its port in CHAT.
start_chat_stub() {
  "${PY:-python3}" tests/peers/chat_stub.py "$1" --log "$T/log.jsonl" --lifetime 120 > "$T/stub.out" &
  STUB=$!
  wait_for "$T/stub.out" "PORT " 20
  CHAT=$(sed -n 's/^PORT //p' "$T/stub.out" | head -n 1)
}

# studio_run DIR TEXT: runs the project DIR offscreen with scripted input as a Studio does, over the
# link on its standard input, with its data folder in $T/data, stdout in $T/out and stderr in
# $T/err, until $T/out holds TEXT. The run ends when the link closes (a FIFO held open here keeps
# it going): then it must end cleanly.
studio_run() {
  rm -f "$T/in"
  mkfifo "$T/in"
  TOLVA_SCRIPTED_INPUT=1 SDL_VIDEODRIVER=offscreen XDG_DATA_HOME="$T/data" \
    "$BIN" --studio "$1" < "$T/in" > "$T/out" 2> "$T/err" &
  APP_PID=$!
  exec 3> "$T/in"
  wait_for "$T/out" "$2" 60
  exec 3>&-
  wait "$APP_PID" || fail "the run did not end cleanly"
  APP_PID=
}

# studio_tcp_run DIR: runs the project DIR waiting for a Studio on a free loopback port, with its
# data folder in $T/data, no standard input, stdout in $T/out and stderr in $T/err, until it has
# written how to reach it in its LaunchResult file, $T/lr.fm.
studio_tcp_run() {
  XDG_DATA_HOME="$T/data" "$BIN" --studio-tcp 127.0.0.1:0 "$1" --launch-result "$T/lr.fm" \
    < /dev/null > "$T/out" 2> "$T/err" &
  APP_PID=$!
  n=0
  until [ -s "$T/lr.fm" ]; do
    n=$((n + 1))
    [ "$n" -le 600 ] || fail "no LaunchResult file"
    kill -0 "$APP_PID" 2>/dev/null || fail "the runtime ended before announcing itself"
    sleep 0.05
  done
}

# printed FILE: the texts a run printed on its standard output, from the Studio link's messages
# in FILE, without the line that names its renderer.
printed() {
  python3 -c '
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    m = json.loads(line)
    if m.get("kind") == "output" and m.get("stream") == "stdout" and not m["text"].startswith("渲染："):
        sys.stdout.write(m["text"])
' "$1"
}

# wait_for FILE PATTERN [SECONDS]: until a line of FILE matches the fixed text PATTERN.
wait_for() {
  n=0
  limit=$(( ${3:-60} * 20 ))
  until grep -qF -- "$2" "$1" 2>/dev/null; do
    n=$((n + 1))
    if [ "$n" -gt "$limit" ]; then
      echo "FAIL: no \"$2\" in $1" >&2
      cat "$1" >&2 || true
      # What the program said, when it is not the file waited on.
      [ "$1" = "$T/err" ] || [ ! -s "$T/err" ] || { echo "--- $T/err" >&2; cat "$T/err" >&2; }
      exit 1
    fi
    sleep 0.05
  done
}

# click_until FILE PATTERN X Y: clicks at (X, Y) of the window WID until a line of FILE matches
# the fixed text PATTERN. A click that reaches the window before it takes pointer input on a
# loaded machine is lost: a later one must still be answered, within five tries of 10 s each.
click_until() {
  tries=0
  until grep -qF -- "$2" "$1" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 5 ]; then
      echo "FAIL: no \"$2\" in $1 after 5 clicks" >&2
      cat "$1" >&2 || true
      exit 1
    fi
    xdotool mousemove --window "$WID" "$3" "$4" click 1
    n=0
    until grep -qF -- "$2" "$1" 2>/dev/null || [ "$n" -ge 200 ]; do
      n=$((n + 1))
      sleep 0.05
    done
  done
}

# start_app ARGS...: runs tolva-window on FORM with stdout in $T/out and stderr in $T/err,
# waits for its first frame and sets WID to its window.
start_app() {
  : > "$T/out"
  : > "$T/err"
  "$BIN" "$FORM" --log-frames "$@" > "$T/out" 2> "$T/err" &
  APP_PID=$!
  wait_for "$T/err" "first frame presented"
  WID=$(xdotool search --sync --pid "$APP_PID" | head -n 1)
}

# own_program: $T/TolvaRuntime, a link of our own to the program (a copy where no link can be
# made). The log is written beside the executable, so a run of it has its log in
# $T/TolvaRuntime.log.
own_program() {
  ln "$BIN" "$T/TolvaRuntime" 2>/dev/null || cp "$BIN" "$T/TolvaRuntime"
}

# run_project DIR: runs the project in DIR with its output in files through own_program, waits for
# its first frame and finds its window (WID).
run_project() {
  own_program
  : > "$T/err"
  "$T/TolvaRuntime" "$1" > "$T/out" 2> "$T/err" &
  APP_PID=$!
  wait_for "$T/TolvaRuntime.log" "first frame presented ("
  WID=$(xdotool search --sync --pid "$APP_PID" | head -n 1)
}

# barrier WIDTH: resizes the window to WIDTH x 320 and waits for a frame of that size. X delivers
# events in order, so every input sent before it has been handled once that frame is shown.
barrier() {
  xdotool windowsize "$WID" "$1" 320
  wait_for "$T/out" "frame presented $1x320"
}

# stop_app: ends the run as a signal does (the body quits normally) and waits for it.
stop_app() {
  kill -TERM "$APP_PID"
  wait "$APP_PID" || true
  APP_PID=
}

# app_status: waits for the run to end and sets STATUS to its exit code.
app_status() {
  STATUS=0
  wait "$APP_PID" || STATUS=$?
  APP_PID=
}

# form_project NAME FORM.fm: the project $T/NAME whose entry form Main is a copy of FORM.fm, with
# an empty script class and the standard start-up script.
form_project() {
  d=$T/$1
  mkdir -p "$d/forms/Main" "$d/scripts"
  printf 'Project:\n    formatVersion = 2\n    title = "%s"\n    entryForm = "Main"\n' "$1" > "$d/$1.tv"
  sed '1s/^Form [^:]*:/Form Main:/' "$2" > "$d/forms/Main/Main.fm"
  printf 'class Main(Form):\n    pass\n' > "$d/forms/Main/Main.py"
  printf 'from Main import Main\napp = Application()\nmain_form = Main()\napp.run(main_form)\n' > "$d/scripts/startup.py"
}

# settle FILE: the window WID's picture in FILE, taken once two in a row, 0.2 s apart, are the same
# (compared by RENDER, tolva-render).
settle() {
  import -window "$WID" "$T/a.png"
  n=0
  while :; do
    sleep 0.2
    import -window "$WID" "$1"
    "$RENDER" --compare "$T/a.png" "$1" --tolerance 0 > /dev/null && return 0
    mv "$1" "$T/a.png"
    n=$((n + 1))
    [ "$n" -le 150 ] || { echo "FAIL: the window's picture never settled" >&2; exit 1; }
  done
}

# guide_files PAGE: the files the page PAGE (Markdown) shows, each the fenced block after a line
# naming its path in backquotes, written under $T; fails when the page shows fewer than five.
guide_files() {
  awk -v root="$T" '
    /^`[^`]+`:$/ { path = substr($0, 2, length($0) - 3); next }
    /^```/ {
      if (inside) { inside = 0; close(out); path = ""; next }
      if (path != "") { out = root "/" path; dir = out; sub("/[^/]*$", "", dir); system("mkdir -p \"" dir "\""); inside = 1; printf "" > out; files++ }
      next
    }
    inside { print > out }
    END { if (files < 5) { print "FAIL: only " files " files in the guide" > "/dev/stderr"; exit 1 } }
  ' "$1"
}
