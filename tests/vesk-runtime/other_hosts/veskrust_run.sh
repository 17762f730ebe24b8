#!/usr/bin/env bash
# A Rust-mode project run end to end: a bundle carrying the ABI 1 stub module answers a click
# from the Studio link with its print and the label it sets, also after its cached library was
# replaced by other bytes of the same size; a project folder with no SDK anywhere stops.
#   veskrust_run.sh RUNTIME TOLVA_BUNDLE STUB_MODULE SOURCE_DIR
set -u
runtime=$1 bundler=$2 stub=$3 src=$4
work=$(mktemp -d "${TEST_TMPDIR:-${TMPDIR:-/tmp}}/veskrust_run.XXXXXX")
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=offscreen TOLVA_NO_SPLASH=1 XDG_DATA_HOME="$work/xdg" HOME="$work/home"
unset LOCALAPPDATA TOLVA_RUST_SDK_DIR TOLVA_PYTHON
mkdir -p "$work/home"
fail() { echo "FAIL: $*"; exit 1; }

"$bundler" make "$runtime" "$src/tests/fixtures/veskrust/rs_hello" "$work/app/vr1" \
  --entry "__veskrust/module.dll=$stub:binary" >/dev/null || fail "bundle not made"

click_and_query() {
  { echo '{"kind":"ui","form":"Main","action":"click","object":"button1"}'
    echo '{"kind":"query","seq":1,"form":"Main"}'
    # The link's end ends the run; the reply is awaited first.
    for _ in $(seq 300); do grep -q query_reply "$work/out" 2>/dev/null && break; sleep 0.1; done
  } | timeout 60 "$work/app/vr1" --studio >"$work/out" 2>"$work/err"
}

click_and_query; code=$?
[ $code -eq 0 ] || fail "first run exited $code: $(cat "$work/err")"
grep -qxF '{"kind":"output","stream":"stdout","text":"[VeskRust] 按下\n"}' "$work/out" || fail "no print: $(cat "$work/out")"
grep -q '"kind":"query_reply".*"texts":{"lblMsg":"按下"' "$work/out" || fail "label not set: $(cat "$work/out")"
tail -n 1 "$work/out" | grep -qxF '{"kind":"status","state":"exited"}' || fail "no exit status"

cached=$(ls "$work/app/veskrust"/mod_*.dll) || fail "no cached module"
size=$(stat -c %s "$cached")
head -c "$size" /dev/zero | tr '\0' 'x' >"$cached"
click_and_query; code=$?
[ $code -eq 0 ] || fail "second run exited $code: $(cat "$work/err")"
grep -qF '[VeskRust] 按下' "$work/out" || fail "planted module loaded: $(cat "$work/out") $(cat "$work/err")"
cmp -s "$cached" "$stub" || fail "cached module not rewritten"

# The runtime on its own, away from the SDK the build puts beside it.
mkdir -p "$work/cwd" "$work/bin" && cp -r "$src/tests/fixtures/veskrust/rs_hello" "$work/proj"
ln "$runtime" "$work/bin/TolvaRuntime" 2>/dev/null || cp "$runtime" "$work/bin/TolvaRuntime"
(cd "$work/cwd" && timeout 60 "$work/bin/TolvaRuntime" "$work/proj" >"$work/out" 2>"$work/err"); code=$?
[ $code -eq 1 ] || fail "folder run without an SDK exited $code"
grep -qxF 'VeskRust 未找到 vesk-rust-sdk（可设置 TOLVA_RUST_SDK_DIR），已中止运行' "$work/err" || fail "no SDK message: $(cat "$work/err")"
echo ok
