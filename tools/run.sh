#!/usr/bin/env bash
# Quick start: install, build, and run the main job: the game build, translated from the bundled
# stand-in cartridge, plays it headless for ten seconds and writes a screenshot, the sound and the summary.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh" release
out="$top/build/out"
mkdir -p "$out"
"$top/build/gravenhall" "$top/build/cart/standin.nes" --frames 600 \
  --screenshot "$out/standin.png" --wav-out "$out/standin.wav" --hash-out "$out/standin.hashes"
echo "wrote $out/standin.png, $out/standin.wav and $out/standin.hashes"
