#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit tests, the
# end-to-end tests (the real game in a virtual X server), the install check,
# the Debian package's checks (installing it only as root on a throw-away CI
# machine), the same for arm64 (built with Debian's cross tool chain, the
# unit tests under qemu-user; only where that is set up, or on CI), the
# Windows build's tests under wine (where mingw-w64 and wine are, or on CI), the fuzz
# targets for a few seconds each, then the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the sound's threaded
# tests under ThreadSanitizer.
#
# Every step runs, whatever the ones before it did, and the end is one
# summary, its last line "N passed, N failed" (CI reads it); the status is 0
# only if no step failed. A step is one line: `step NAME COMMAND...`. A
# command that cannot run here exits with status 77 (SKIP) after printing a
# line "skipped: REASON", and is counted as skipped with that reason.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
SKIP=77

logs=$(mktemp -d "${TMPDIR:-/tmp}/zerurada-test.XXXXXX")
trap 'rm -rf "$logs"' EXIT
summary=()
passed=0
failed=0

# step NAME COMMAND...: runs COMMAND (a program or a function below, under
# set -e) with its output shown and kept, and records how it went.
step() {
  local name=$1 status start=$SECONDS log reason
  shift
  log=$logs/${#summary[@]}.log
  echo "== $name"
  set +e
  (set -e; "$@") 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  set -e
  local took="$((SECONDS - start)) s"
  if [ "$status" -eq 0 ]; then
    summary+=("passed   $name ($took)")
    passed=$((passed + 1))
  elif [ "$status" -eq "$SKIP" ]; then
    reason=$(sed -n 's/^.*skipped: //p' "$log" | tail -n 1)
    summary+=("skipped  $name: ${reason:-no reason given}")
  else
    summary+=("failed   $name (status $status, $took)")
    # The tests that failed, by name, where the summary is read.
    while IFS= read -r line; do summary+=("           $line"); done < <(grep '^failed test: ' "$log" | head -n 20)
    failed=$((failed + 1))
  fi
}

build() {
  cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZERU_TESTS=ON -DZERU_BENCH=ON >/dev/null
  cmake --build "$top/build" -j"$jobs"
}

package() {
  "$top/scripts/package.sh" "$top/build-package"
  "$top/tests/package_check.sh" "$top"/build-package/zerurada_*.deb
}

# ctest, then the names of the tests that failed (a line each) for the summary.
run_ctest() {
  local dir=$1 status=0
  shift
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" || status=$?
  if [ "$status" -ne 0 ] && [ -f "$dir/Testing/Temporary/LastTestsFailed.log" ]; then
    sed 's/^[0-9]*:/failed test: /' "$dir/Testing/Temporary/LastTestsFailed.log"
  fi
  return "$status"
}

sanitizers() {
  cmake -S "$top" -B "$top/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DZERU_SANITIZE=ON -DZERU_TESTS=ON -DZERU_BENCH=OFF >/dev/null
  cmake --build "$top/build-sanitize" -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_ctest "$top/build-sanitize" -L unit
}

# The tests whose code runs on more than one thread (the sound output, its
# queue, the tests' sound card), built alone under ThreadSanitizer; a race
# it sees fails the program (its exit status 66).
thread_sanitizer() {
  local tests="sound_output_test sound_queue_test platform_limiter_test fake_card_test" t status=0
  cmake -S "$top" -B "$top/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZERU_TSAN=ON -DZERU_TESTS=ON -DZERU_BENCH=OFF >/dev/null
  # shellcheck disable=SC2086
  cmake --build "$top/build-tsan" -j"$jobs" --target $tests
  for t in $tests; do
    TSAN_OPTIONS=halt_on_error=1 "$top/build-tsan/tests/$t" --gtest_brief=1 || { status=1; echo "failed test: $t"; }
  done
  return "$status"
}

step "packages the tests need" "$top/scripts/deps.sh" test
step "build" build
# An end-to-end test that fails is run once more before it counts (the sound's
# time the card against SDL's audio thread, which a loaded machine can make
# miss its period); ctest's output keeps the failed run.
step "unit and end-to-end tests" run_ctest "$top/build" --repeat until-pass:2
step "Debian package" package
step "arm64" "$top/scripts/cross-arm64.sh" "$top/build" "$top/build-arm64"
step "Windows, under wine" "$top/scripts/test-windows.sh" "$top/build" "$top/build-windows"
step "fuzzing" "$top/fuzz/run.sh" 10
step "the browser build" "$top/scripts/test-web.sh" "$top/build"
step "unit tests under sanitizers" sanitizers
step "the sound's threads under ThreadSanitizer" thread_sanitizer

echo "== summary"
printf '%s\n' "${summary[@]}"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
