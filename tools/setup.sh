#!/usr/bin/env bash
# Installs what the build needs (Debian 12), configures and builds.
#   tools/setup.sh [release|asan|tsan|fuzz]...   (default: release; tsan builds only the threaded programs' tests)
#   tools/setup.sh game                      (the release build of the game alone: translator, gravenhall,
#                                             stand-in cartridge and their libraries; no tests)
#   tools/setup.sh install                   (packages only, no build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done < tools/packages.txt
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

[[ ${1:-} == install ]] && exit 0

jobs=$(nproc)
configs=("$@")
((${#configs[@]})) || configs=(release)
for cfg in "${configs[@]}"; do
  case "$cfg" in
    release|game) cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null ;;
    asan) cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCYC_SANITIZE=ON >/dev/null ;;
    tsan) cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCYC_TSAN=ON >/dev/null ;;
    fuzz) cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCYC_FUZZ=ON \
            -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null ;;
    *) echo "unknown configuration: $cfg" >&2; exit 2 ;;
  esac
  dir=build; [[ $cfg == release || $cfg == game ]] || dir=build-$cfg
  # ThreadSanitizer serves the programs whose code starts threads of its own.
  targets=()
  [[ $cfg == tsan ]] && targets=(--target diag_tests launcher_tests)
  [[ $cfg == game ]] && targets=(--target gravenhall)
  echo "building $cfg in $dir"
  cmake --build "$dir" -j "$jobs" "${targets[@]}"
done
