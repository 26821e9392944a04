#!/usr/bin/env bash
# Regenerates the launcher's pinned pictures (empty and verified dashboard, built-in browser, the Mods
# page's two views, the Settings and Controller pages, the PSX gallery, the PS2 game page, the Assist
# Tools page and the four build confirmations) for review and prints the SHA-256 of their pixels, to be
# copied into tests/launcher/probe/launcher_road_check.py, launcher_mods_check.py, launcher_settings_check.py,
# launcher_consoles_check.py, launcher_assist_check.py, launcher_prep_dialogs_check.py and
# tests/launcher_window/controller_pictures_test.cpp.
#   tools/launcher_pictures.sh [BUILD_DIR] [OUT_DIR]   (defaults: build, build/launcher-pictures)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
out=${2:-$build/launcher-pictures}
xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" python3 "$top/tests/launcher/probe/launcher_road_check.py" \
  "$build/tests/launcher_probe" "$build/cart/standin.nes" "$build/gravenhall" --regenerate "$out"
# The Mods page's pictures, pinned in tests/launcher/probe/launcher_mods_check.py.
xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" python3 "$top/tests/launcher/probe/launcher_mods_check.py" \
  "$build/tests/launcher_probe" --regenerate "$out"
xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" python3 "$top/tests/launcher/probe/launcher_settings_check.py" \
  "$build/gravenhall" "$build/cart/standin.nes" --regenerate "$out"
# The PSX gallery, the PS2 game page and the setup wizard, pinned in tests/launcher/probe/launcher_consoles_check.py.
xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" python3 "$top/tests/launcher/probe/launcher_consoles_check.py" \
  "$build/tests/launcher_probe" --regenerate "$out"
# The Assist Tools page, pinned in tests/launcher/probe/launcher_assist_check.py.
xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" python3 "$top/tests/launcher/probe/launcher_assist_check.py" \
  "$build/tests/launcher_probe" --regenerate "$out"
# The four build confirmations, pinned in tests/launcher/probe/launcher_prep_dialogs_check.py.
xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" python3 "$top/tests/launcher/probe/launcher_prep_dialogs_check.py" \
  "$build/tests/launcher_probe" --regenerate "$out"
# The netplay mode page and the memory-card manager, pinned in tests/launcher/probe/netplay_window_check.py.
xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" python3 "$top/tests/launcher/probe/netplay_window_check.py" \
  "$build/tests/launcher_probe" "$build/tests/netplay_testhost" "$build/cart/standin.nes" --regenerate "$out"
# The PlayStation and SNES Controller pages, pinned in tests/launcher_window/controller_pictures_test.cpp.
CYC_LAUNCHER_PICTURES="$out" xvfb-run -a -s "-screen 0 1280x720x24 -dpi 96" \
  "$build/tests/launcher_window_tests" --gtest_filter='ControllerPictures.*'
echo "pictures in $out"
