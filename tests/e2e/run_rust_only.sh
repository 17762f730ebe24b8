#!/bin/sh
# A Rust-only project in a real window: published with the stand-in module that answers button1
# (tests/fixtures/veskrust/stub_module.c), its start-up script shows the entry form, a real click
# on 按我 reaches the module, which prints 按下 and writes it into the label, and the window then
# shows what tolva-render draws for the form with that text. Run under an X server from the
# checkout root:
#   tests/e2e/xvfb.sh tests/e2e/run_rust_only.sh
# (TOLVA_E2E_BIN names TolvaRuntime, TOLVA_E2E_BUNDLER tolva-bundle, TOLVA_E2E_STUB the module.)
set -eu
. "$(dirname "$0")/lib.sh"
BUNDLER=${TOLVA_E2E_BUNDLER:-$(dirname "$BIN")/tolva-bundle}
STUB=${TOLVA_E2E_STUB:-$(dirname "$BIN")/../tests/stub_vr_abi1.so}
unset TOLVA_HOST_SUBPROCESS TOLVA_PYTHON
export XDG_DATA_HOME="$T/xdg" TOLVA_NO_SPLASH=1

"$BUNDLER" make "$BIN" tests/fixtures/veskrust/rs_hello "$T/rs_hello" \
  --entry "__veskrust/module.dll=$STUB:binary" > /dev/null || fail "bundle not made"
"$T/rs_hello" > "$T/out" 2> "$T/err" &
APP_PID=$!
FAIL_SHOW="err out rs_hello.log"
wait_for "$T/rs_hello.log" "first frame presented ("
grep -qF "runtime host started (in-process, " "$T/rs_hello.log" || fail "no script host"
WID=$(xdotool search --sync --pid "$APP_PID" | head -n 1)
cat "$T/out" "$T/err" | grep -qxF "VeskRust 内嵌发布模块已加载（零外部依赖）" || fail "module not loaded"
# button1: left 20, top 70, 100 x 32.
click_until "$T/err" "[VeskRust] 按下" 70 86
xdotool mousemove 0 0
sed 's/text = "等待"/text = "按下"/' tests/fixtures/veskrust/rs_hello/forms/Main/Main.fm > "$T/Main.fm"
"$RENDER" "$T/Main.fm" "$T/render.png" > /dev/null
n=0
until settle "$T/shot.png" && "$RENDER" --compare "$T/render.png" "$T/shot.png" > /dev/null; do
  n=$((n + 1))
  [ "$n" -le 20 ] || { cp "$T/shot.png" /tmp/run_rust_only.actual.png; fail "the window (kept /tmp/run_rust_only.actual.png) is not the form with 按下"; }
done
stop_app
echo PASS
