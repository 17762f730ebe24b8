# Sourced by the VeskRust shell tests: sets `rustc` to a compiler of edition 2024 (1.85 or
# later) from PATH or rustup's folder, or to "" when there is none.
rustc=""
for c in "$(command -v rustc || true)" "${HOME:+$HOME/.cargo/bin/rustc}"; do
  [ -n "$c" ] && [ -x "$c" ] || continue
  v=$("$c" --version 2>/dev/null | awk '{print $2}')
  IFS=. read -r major minor _ <<<"$v"
  if [ "${major:-0}" -gt 1 ] || { [ "${major:-0}" = 1 ] && [ "${minor:-0}" -ge 85 ]; }; then
    rustc=$c
    break
  fi
done
