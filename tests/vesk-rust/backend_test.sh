#!/usr/bin/env bash
# TolvaRuntime --vr-backend and --vr-check end to end: the protocol's replies to good, bad and
# blank lines, cancellation, the check of a module with a type error, and the preview cache (a
# `rustc` wrapper first on PATH counts the compiler's runs). Fails without rustc >= 1.85.
set -euo pipefail
build=$1
runtime="$build/bin/TolvaRuntime"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The protocol alone needs no compiler.
out=$(printf '{"cmd":"handshake","protocol_version":2}\n{"cmd":"status","extra":5}\n\nhello\n{"cmd":"shutdown"}\n{"cmd":"status"}\n' \
  | "$runtime" --vr-backend) || fail "backend exit $?"
expected='{"kind":"handshake_mismatch","expected":1,"actual":2}
{"kind":"status_ok","protocol_version":1,"active_requests":0}
{"kind":"error","request_id":null,"message":"invalid request JSON: expected value at line 1 column 1"}
{"kind":"status_ok","protocol_version":1,"active_requests":0}'
[ "$out" = "$expected" ] || fail "protocol replies:"$'\n'"$out"

source "$(dirname "$0")/find_rustc.sh"
real=$rustc
if [ -z "$real" ]; then
  fail "no rustc >= 1.85 (edition 2024) on PATH or in ~/.cargo/bin (scripts/bootstrap installs rustc-web)"
fi
mkdir -p "$T/bin"
printf '#!/bin/sh\necho run >> "%s/runs"\nexec "%s" "$@"\n' "$T" "$real" >"$T/bin/rustc"
chmod +x "$T/bin/rustc"
export PATH="$T/bin:$PATH" LOCALAPPDATA="$build/tests/vr_cache"
unset TOLVA_RUST_PACK_DIR
runs() { [ -f "$T/runs" ] && wc -l <"$T/runs" || echo 0; }

sdk="$PWD/sdk/vesk-rust-sdk"
cp -r tests/fixtures/veskrust/broken "$T/broken"
cp -r tests/fixtures/veskrust/proj "$T/proj"
req() {  # CMD ID PROJECT WORK
  printf '{"cmd":"%s","request_id":%s,"doc_version":3,"project_path":"%s","work_dir":"%s","sdk_path":"%s"}\n' \
    "$1" "$2" "$3" "$4" "$sdk"
}

# A missing member, and a cancelled check that never runs; the next check of that id runs.
out=$( { echo '{"cmd":"check","request_id":1}'; echo '{"cmd":"cancel","request_id":7}'
         req check 7 "$T/broken" "$T/w"; req check 7 "$T/broken" "$T/w"; } | "$runtime" --vr-backend)
mapfile -t lines <<<"$out"
[ "${#lines[@]}" = 4 ] || fail "cancel replies:"$'\n'"$out"
[[ "${lines[0]}" == '{"kind":"error","request_id":null,"message":"invalid request JSON: missing field `doc_version` at line 1 column '* ]] \
  || fail "missing field: ${lines[0]}"
[ "${lines[1]}" = '{"kind":"cancelled","request_id":7}' ] && [ "${lines[2]}" = "${lines[1]}" ] || fail "cancelled: $out"
python3 - "${lines[3]}" <<'PY' || fail "check_result: ${lines[3]}"
import json, sys
r = json.loads(sys.argv[1])
assert r["kind"] == "check_result" and r["request_id"] == 7 and r["doc_version"] == 3, r
errors = [d for d in r["diagnostics"] if d["level"] == "error"]
assert errors and errors[0]["message"] == "mismatched types" and errors[0]["code"] == "E0308", r
PY

# The console check: the diagnostic where rustc puts it, exit 1 for an error. Without --sdk
# (or with --sdk last) it uses crates/vesk-rust-sdk under the working folder and looks nowhere
# else, not even beside the executable.
mkdir -p "$T/bare" "$T/cwd/crates"
ln -s "$sdk" "$T/cwd/crates/vesk-rust-sdk"
code=0
err=$(cd "$T/bare" && "$runtime" --vr-check "$T/broken" --sdk 2>&1 >/dev/null) || code=$?
[ "$code" = 1 ] || fail "--vr-check without an SDK exit $code"
[[ "$err" == *crates/vesk-rust-sdk* ]] || fail "--vr-check without an SDK: $err"
code=0
out=$(cd "$T/cwd" && "$runtime" --vr-check "$T/broken") || code=$?
[ "$code" = 1 ] || fail "--vr-check exit $code"
python3 - "$out" <<'PY' || fail "--vr-check report: $out"
import json, sys
r = json.loads(sys.argv[1])
assert list(r) == ["ok", "elapsed_ms", "diagnostics"] and r["ok"] is False, r
e = [d for d in r["diagnostics"] if d["level"] == "error"][0]
assert list(e) == ["level", "code", "message", "file", "line", "column", "suggestion"], e
assert e["file"].endswith("broken/forms/main/main.rs") and (e["line"], e["column"]) == (3, 5), e
PY
[ -d "$T/broken/.runtime/veskrust_check/crate" ] || fail "check work folder"

# The preview cache: the second build of unchanged sources starts no compiler. With the SDK
# rlib already cached, one fresh build costs three runs: --version, --print sysroot, the build.
rm -f "$T/runs"
out=$( { req build_preview 1 "$T/proj" "$T/pw"; req build_preview 2 "$T/proj" "$T/pw"; } | "$runtime" --vr-backend)
[ "$(runs)" = 3 ] || fail "rustc ran $(runs) times"
python3 - "$out" <<'PY' || fail "preview replies: $out"
import json, os, sys
first, second = [json.loads(l) for l in sys.argv[1].splitlines()]
assert first["ok"] and not first["timings"]["cache_hit"], first
assert second["ok"] and second["timings"]["cache_hit"] and second["timings"]["compile_link_ms"] == 0, second
assert second["dll_path"] == first["dll_path"] and os.path.isfile(first["dll_path"]), second
assert os.path.basename(first["dll_path"]).startswith("veskrust_user_module_"), first
PY

# A failed preview is a build_preview_result with ok false.
out=$(req build_preview 5 "$T/broken" "$T/bw" | "$runtime" --vr-backend)
[ "$out" = '{"kind":"build_preview_result","request_id":5,"doc_version":3,"ok":false,"dll_path":null,"timings":null,"diagnostics":[],"error":"main.rs:3:5: error: mismatched types"}' ] \
  || fail "failed preview: $out"
echo "backend: ok"
