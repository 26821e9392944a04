#!/usr/bin/env bash
# Quick start: install, build, run the main job.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh" release
cd "$top/build"
# Until the host lands the main job is the quick unit run.
ctest -L unit --output-on-failure -j "$(nproc)"
