#!/usr/bin/env bash
# Quick start: install, build, and run the main job: the game build, translated from the bundled
# stand-in cartridge, plays it in a window when a display exists, else headless for ten seconds, writing a
# screenshot, the sound and the summary.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# Builds only what it runs (the translator, the game and the stand-in cartridge); tools/test.sh builds the rest.
"$top/tools/setup.sh" game
out="$top/build/out"
mkdir -p "$out"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  # A display: play the stand-in in the game window (close it to end).
  exec "$top/build/gravenhall" "$top/build/cart/standin.nes"
fi
"$top/build/gravenhall" "$top/build/cart/standin.nes" --frames 600 \
  --screenshot "$out/standin.png" --wav-out "$out/standin.wav" --hash-out "$out/standin.hashes"
echo "wrote $out/standin.png, $out/standin.wav and $out/standin.hashes"
