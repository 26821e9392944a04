#!/usr/bin/env bash
# Formats every tracked C++ file with the tree's .clang-format.
#   tools/format.sh           rewrite the files in place
#   tools/format.sh --check   change nothing; fail and list what differs
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
fmt=$(command -v clang-format-14 || command -v clang-format || true)
if [[ -z "$fmt" ]]; then
  echo "clang-format is not installed (Debian package clang-format)" >&2
  exit 2
fi
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
((${#files[@]})) || exit 0
if [[ ${1:-} == --check ]]; then
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  if ! "$fmt" --dry-run -Werror "${files[@]}" 2>"$log"; then
    grep -oE '^[^:]+:[0-9]+:[0-9]+: error' "$log" | cut -d: -f1 | sort -u | sed 's/^/  /' >&2
    echo "code format differs in the files above: run tools/format.sh to fix it" >&2
    exit 1
  fi
  echo "code format: clean (${#files[@]} files)"
else
  "$fmt" -i "${files[@]}"
fi
