#!/bin/sh
# Fetches the MediaPipe npm packages whose .tflite models the vision tests read (real models,
# made elsewhere) and unpacks each into DIR/NAME (default /tmp/tolva-mediapipe, the folder the
# tests look in unless TOLVA_MEDIAPIPE_DIR names another). Tests skip when the models are absent.
#   tests/tools/fetch_mediapipe.sh [DIR]
set -eu
DIR=${1:-${TOLVA_MEDIAPIPE_DIR:-/tmp/tolva-mediapipe}}
mkdir -p "$DIR"
cd "$DIR"
for pkg in hands pose face_detection selfie_segmentation; do
  [ -d "$pkg" ] && continue
  tgz=$(npm pack "@mediapipe/$pkg" 2>/dev/null | tail -n 1)
  mkdir -p "$pkg.tmp"
  tar xzf "$tgz" -C "$pkg.tmp"
  mv "$pkg.tmp/package" "$pkg"
  rm -rf "$pkg.tmp" "$tgz"
done
