#!/usr/bin/env bash
# Publishing VeskRust projects end to end. The import audit of TolvaRuntime --vr-audit-pe against
# objdump's reading of the same MinGW DLLs; the bundle form from a copy of the runtime that finds
# no source workspace (the release module packed, its needed libraries all the system's, a
# handler's panic reported, not aborting); the static form with the workspace (the summary, the
# program running without a module file, the features of a Scene3D form). The module parts are
# fails without rustc >= 1.85; the static form needs the link list that only a plain
# (unsanitized) tree notes, so a sanitizer tree (second argument "sanitized") stops before it.
set -euo pipefail
build=$1
tree=${2:-plain}
src=$(pwd)
runtime="$build/bin/TolvaRuntime"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ -f "$build/tests/vcrt_import.dll" ] && command -v x86_64-w64-mingw32-objdump >/dev/null; then
  code=0
  out=$("$runtime" --vr-audit-pe "$build/tests/vcrt_import.dll") || code=$?
  [ "$code" = 1 ] || fail "audit of a forbidden import exit $code"
  [ "$(jq -c 'keys_unsorted' <<<"$out")" = '["exe_path","file_size_bytes","imported_dlls","forbidden_dlls","passed"]' ] \
    || fail "report keys: $out"
  [ "$(jq -c '[.imported_dlls, .forbidden_dlls, .passed]' <<<"$out")" = '[["KERNEL32.dll","VCRUNTIME140.dll"],["VCRUNTIME140.dll"],false]' ] \
    || fail "report: $out"
  dumped=$(x86_64-w64-mingw32-objdump -p "$build/tests/vcrt_import.dll" | sed -n 's/^\tDLL Name: //p' | LC_ALL=C sort -u | jq -R . | jq -sc .)
  [ "$(jq -c .imported_dlls <<<"$out")" = "$dumped" ] || fail "objdump reads $dumped"
  [ "$(jq -r .file_size_bytes <<<"$out")" = "$(stat -c %s "$build/tests/vcrt_import.dll")" ] || fail "size: $out"
  out=$("$runtime" --vr-audit-pe "$build/tests/no_imports.dll") || fail "audit without imports failed"
  [ "$(jq -c '[.imported_dlls, .passed]' <<<"$out")" = '[[],true]' ] || fail "no imports: $out"
  head -c 63 "$build/tests/vcrt_import.dll" >"$T/short.exe"
  code=0
  err=$("$runtime" --vr-audit-pe "$T/short.exe" 2>&1 >/dev/null) || code=$?
  [ "$code" = 1 ] && [ "$err" = "PE 导入表审计失败: $T/short.exe 不是有效的 PE 可执行文件" ] || fail "63 bytes: $code $err"
fi

source "$(dirname "$0")/find_rustc.sh"
if [ -z "$rustc" ]; then
  fail "no rustc >= 1.85 (edition 2024) on PATH or in ~/.cargo/bin (scripts/bootstrap installs rustc-web)"
fi
export PATH="$(dirname "$rustc"):$PATH"
unset TOLVA_RUST_PACK_DIR

# The bundle form: the runtime's copy in $T finds no workspace above it, nor in the project's
# surroundings or the working folder.
ln "$runtime" "$T/rt" 2>/dev/null || cp "$runtime" "$T/rt"
cp -r tests/fixtures/veskrust/proj "$T/proj"
out=$(cd "$T" && env -u TOLVA_WORKSPACE_DIR LOCALAPPDATA="$T/appdata" TOLVA_RUST_SDK_DIR="$src/sdk/vesk-rust-sdk" \
  ./rt --publish "$T/proj" "$T/app") || fail "bundle publish exit $?"
grep -qE "^已发布 $T/app：5 个文件（含 0 个扩展控件 · 零 Overlay），工程数据 [0-9.]+ KB，程序共 [0-9.]+ MB$" <<<"$out" \
  || fail "summary: $out"
module=$(find "$T/appdata" -path '*/live/publish_cdylib_out/veskrust_release_module.so')
[ -n "$module" ] || fail "no release module in the work folder"
needed=$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for lib in $needed; do
  case "$lib" in
    libc.so.6|libm.so.6|libdl.so.2|libpthread.so.0|librt.so.1|libgcc_s.so.1|ld-linux-x86-64.so.2) ;;
    *) fail "release module needs $lib" ;;
  esac
done
"$build/bin/tolva-bundle" list "$T/app" | grep -qF "binary __veskrust/module.dll $(stat -c %s "$module")" \
  || fail "module entry: $("$build/bin/tolva-bundle" list "$T/app")"
code=0
out=$("$build/bin/tolva-vr" call "$module" main btnPanic click btnPanic_click 2>/dev/null) || code=$?
[ "$code" = 1 ] || fail "panicking handler: exit $code (134 is an abort)"
grep -qF "VeskRust handler panicked" <<<"$out" || fail "panic report: $out"

if [ "$tree" = sanitized ]; then
  echo "publish: ok (static form not run: a sanitizer tree notes no link list)"
  exit 0
fi

# The static form, with the checkout as the workspace; its cache lives in the build tree.
export LOCALAPPDATA="$build/tests/vr_static_cache"
out=$(TOLVA_WORKSPACE_DIR="$src" "$runtime" --publish tests/fixtures/veskrust/proj "$T/static") \
  || fail "static publish exit $?"
grep -qF "，VeskRust 按需静态直链 [render-vesk2d] · 零 Overlay）" <<<"$out" || fail "static summary: $out"
mkdir -p "$T/run"
out=$(cd "$T/run" && SDL_VIDEODRIVER=offscreen timeout 60 "$T/static" 2>&1) || true
grep -qF "VeskRust 静态链接模块已就绪" <<<"$out" || fail "static run: $out"
[ -z "$(ls -A "$T/run")" ] || fail "the static program wrote $(ls -A "$T/run")"

cp -r tests/fixtures/veskrust/proj "$T/scene"
printf '    Scene3D view:\n        width = 100\n' >>"$T/scene/forms/main/main.fm"
out=$(TOLVA_WORKSPACE_DIR="$src" "$runtime" --publish "$T/scene" "$T/scene_app") || fail "Scene3D publish exit $?"
grep -qF "VeskRust 按需静态直链 [render-vesk2d-d3d12+vesk3d]" <<<"$out" || fail "Scene3D summary: $out"
echo "publish: ok"
