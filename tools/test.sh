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

echo "== release: all tests but the window's"
(cd "$top/build" && ctest -LE window --output-on-failure -j "$jobs") || status=1

echo "== release: window tests on a virtual display"
# One window at a time: they share the display.
(cd "$top/build" && SDL_RENDER_DRIVER=software xvfb-run -a -s "-screen 0 1280x720x24 -dpi 96" \
  ctest -L window --output-on-failure) || status=1

echo "== asan+ubsan: unit tests"
(cd "$top/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$top/tests/lsan_suppressions.txt:print_suppressions=0" \
  ctest -L unit --output-on-failure -j "$jobs") || status=1

echo "== tsan: threaded unit tests"
# The diagnostics cases that fork children (crashes, kills, file-size limits) stay out of this run.
(cd "$top/build-tsan" && TSAN_OPTIONS=halt_on_error=1 tests/diag_tests --gtest_brief=1 \
  --gtest_filter='-ProcessLog.*:BugReport.KilledWhileReportingLeavesNoTornArchive:DiagnosticSession.WriteFailureStopsSession') \
  || status=1
TSAN_OPTIONS=halt_on_error=1 "$top/build-tsan/tests/launcher_tests" --gtest_brief=1 || status=1

echo "== fuzz: bounded runs (in parallel)"
# Each target is one process on one core; they run side by side, at most one per core. An input
# that runs past 10 s is a hang: libFuzzer stops there and saves it under build-fuzz/fuzz-artifacts.
# The whole process is bounded too (its run time and a minute), so no hang waits for CI's own limit.
fuzz_one() {
  local f=$1 name corpus artifacts seconds status
  name=$(basename "$f")
  seconds=${CYC_FUZZ_SECONDS:-20}
  corpus=$(mktemp -d)
  artifacts="$CYC_FUZZ_ARTIFACTS/$name/"
  mkdir -p "$artifacts"
  timeout -k 10 $((seconds + 60)) "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts" "$corpus" >"$corpus.log" 2>&1
  status=$?
  if ((status == 0)); then
    echo "$name: clean"
  else
    if ((status == 124 || status == 137)); then
      echo "$name: FAILED (still running after $((seconds + 60)) s, stopped)"
    else
      echo "$name: FAILED"
    fi
    tail -n 40 "$corpus.log"
    ls "$artifacts" | grep -q . && echo "$name: inputs saved in $artifacts: $(ls "$artifacts" | tr '\n' ' ')"
    rm -rf "$corpus" "$corpus.log"
    return 1
  fi
  rm -rf "$corpus" "$corpus.log"
}
export -f fuzz_one
export CYC_FUZZ_SECONDS
export CYC_FUZZ_ARTIFACTS="$top/build-fuzz/fuzz-artifacts"
targets=()
for f in "$top"/build-fuzz/fuzz/fuzz_*; do [[ -x "$f" ]] && targets+=("$f"); done
if ((${#targets[@]})); then
  printf '%s\0' "${targets[@]}" | xargs -0 -n 1 -P "$jobs" bash -c 'fuzz_one "$1"' _ || status=1
fi
exit $status
