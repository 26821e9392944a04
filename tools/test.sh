#!/usr/bin/env bash
# Installs, checks the code format, builds and runs the whole test suite: the release build's tests, the unit tests
# under ASan + UBSan, and a short bounded run of every fuzz target.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh" install || exit 1
echo "== code format"
"$top/tools/format.sh" --check || exit 1
"$top/tools/setup.sh" release asan tsan fuzz || exit 1
jobs=$(nproc)
status=0

echo "== release: all tests"
(cd "$top/build" && ctest --output-on-failure -j "$jobs") || status=1

echo "== asan+ubsan: unit tests"
(cd "$top/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -L unit --output-on-failure -j "$jobs") || status=1

echo "== tsan: diagnostics writer, session and C interface"
# The cases that fork children (crashes, kills, file-size limits) stay out of this run.
(cd "$top/build-tsan" && TSAN_OPTIONS=halt_on_error=1 tests/diag_tests \
  --gtest_filter='-ProcessLog.*:BugReport.KilledWhileReportingLeavesNoTornArchive:DiagnosticSession.WriteFailureStopsSession') \
  || status=1

echo "== fuzz: bounded runs"
for f in "$top"/build-fuzz/fuzz/fuzz_*; do
  [[ -x "$f" ]] || continue
  name=$(basename "$f")
  corpus=$(mktemp -d)
  if "$f" -max_total_time="${CYC_FUZZ_SECONDS:-20}" -rss_limit_mb=2048 "$corpus" >"$corpus.log" 2>&1; then
    echo "$name: clean"
  else
    echo "$name: FAILED"; tail -n 40 "$corpus.log"; status=1
  fi
  rm -rf "$corpus" "$corpus.log"
done
exit $status
