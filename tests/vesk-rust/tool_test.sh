#!/usr/bin/env bash
# tolva-vr end to end. `cli`: one event into the C fixture module and the refused ABI-2 stub.
# `sdk_crate`: the SDK built with rustc, a crate generated from the fixture project compiled
# into a module, and events dispatched into it; fails without rustc >= 1.85.
set -euo pipefail
mode=$1
build=$2
vr="$build/bin/tolva-vr"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_line() {  # OUTPUT LINE
  grep -qxF -- "$2" <<<"$1" || fail "missing line: $2"$'\n'"in:"$'\n'"$1"
}

if [ "$mode" = cli ]; then
  out=$("$vr" call "$build/tests/abi_fixture.so" main btn click on_btn_click) && fail "call should exit 1"
  expect_line "$out" "[E_VR_HandlerError] oops (callee: forms/main/main.rs:12) (caller: main.btn.click) [chain: main::on_btn_click]"
  expect_line "$out" "status 4 HandlerError"
  code=0
  out=$("$vr" call "$build/tests/stub_vr_abi2.so" main btn click h 2>&1) || code=$?
  [ "$code" = 1 ] || fail "ABI-2 stub exit $code"
  expect_line "$out" "VeskRust ABI 版本不匹配: 运行时期望 1，模块为 2"
  out=$("$vr" call "$build/tests/abi_fixture.so" main lbl text exercise)
  expect_line "$out" '{"callback":"print","code":0,"text":"hello"}'
  expect_line "$out" '{"callback":"set_property","form":"main","object":"lbl","prop":"text","value":"温度"}'
  expect_line "$out" '{"callback":"call_export","module":"recipe","func":"apply_recipe","args":[]}'
  expect_line "$out" "status 0 Ok"
  out=$("$vr" points tests/fixtures/veskrust/proj/forms/main/main.fm)
  grep -qF '{"object":"plc","name":"temp","rust_type":"bool","writable":false}' <<<"$out" || fail "points: $out"
  out=$("$vr" bindings tests/fixtures/veskrust/proj main)
  grep -qF '"object":"btnRun","event":"click","explicit":true,"target":{"language":"rust","function":"on_start"' <<<"$out" \
    || fail "bindings: $out"
  echo "cli: ok"
  exit 0
fi

source "$(dirname "$0")/find_rustc.sh"
if [ -z "$rustc" ]; then
  fail "no rustc >= 1.85 (edition 2024) on PATH or in ~/.cargo/bin (scripts/bootstrap installs rustc-web)"
fi

"$rustc" --edition=2024 --crate-type=rlib --crate-name vesk_rust_sdk -C opt-level=1 \
  sdk/vesk-rust-sdk/src/lib.rs -o "$T/libvesk_rust_sdk.rlib"

# The hash: 16 hex digits, stable, and changed by one byte of a form's Rust source.
cp -r tests/fixtures/veskrust/proj "$T/proj"
h1=$("$vr" gen "$T/proj" "$T/g")
h2=$("$vr" gen "$T/proj" "$T/g")
[[ "$h1" =~ ^[0-9a-f]{16}$ ]] || fail "hash $h1"
[ "$h1" = "$h2" ] || fail "hash not stable: $h1 $h2"
grep -qF 'pub const BTN_1: ControlRef = ControlRef::new("btn-1");' "$T/g/bindings.rs" || fail "BTN_1"
grep -qF 'pub const PLC_TEMP: ReadOnlyPoint<bool> = ReadOnlyPoint::new("plc", "temp");' "$T/g/bindings.rs" || fail "PLC_TEMP"

"$rustc" --edition=2024 --crate-type=cdylib --crate-name veskrust_user_module -C opt-level=1 \
  -L "$T" --extern vesk_rust_sdk="$T/libvesk_rust_sdk.rlib" "$T/g/lib.rs" -o "$T/g/m.so" 2>"$T/rustc.log" \
  || { cat "$T/rustc.log" >&2; fail "the generated crate does not compile"; }

out=$("$vr" call "$T/g/m.so" main btnStart click btnStart_click)
expect_line "$out" '{"callback":"print","code":0,"text":"hello from rust"}'
expect_line "$out" "status 0 Ok"

out=$("$vr" call "$T/g/m.so" main btnPanic click btnPanic_click 2>"$T/panic.log") && fail "panic should exit 1"
expect_line "$out" "status 7 Panic"
expect_line "$out" "[E_VR_Panic] VeskRust handler panicked (caller: main.btnPanic.click) [chain: main::btnPanic_click]"

out=$("$vr" call "$T/g/m.so" main btn-1 click btn_1_click) && fail "handler error should exit 1"
line=$(grep -n 'pub fn btn_1_click' "$T/proj/forms/main/main.rs" | cut -d: -f1)
expect_line "$out" "[E_VR_HandlerError] 按钮一失败 (callee: forms/main/main.rs:$line) (caller: main.btn-1.click) [chain: main::btn_1_click]"

out=$("$vr" call "$T/g/m.so" main btnRun click on_start)
expect_line "$out" '{"callback":"write_point","control":"plc","point":"level","value":42.5,"note":""}'
expect_line "$out" '{"callback":"set_property","form":"main","object":"lbl","prop":"text","value":"液位 42.5"}'
expect_line "$out" "status 0 Ok"

out=$("$vr" call "$T/g/m.so" main lbl change lbl_change) && fail "a VoraRa handler is not in the module"
expect_line "$out" "[E_VR_NotFound] handler main::lbl_change not found (caller: main.lbl.change) [chain: main::lbl_change]"

# Exports and a handler called from C++ through the compiled module.
VR_GENERATED_MODULE="$T/g/m.so" "$build/tests/vesk_rust_tests" --gtest_filter='GeneratedModule.*' \
  --gtest_brief=1 || fail "calls into the generated module"

printf ' ' >>"$T/proj/forms/main/main.rs"
h3=$("$vr" gen "$T/proj" "$T/g")
[ "$h3" != "$h1" ] || fail "hash unchanged after a source change"
echo "sdk_crate: ok"
