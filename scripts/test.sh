#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit tests, the
# end-to-end tests (the real game in a virtual X server), the install check,
# the Debian package's checks (installing it only as root on a throw-away CI
# machine), the same for arm64 (built with Debian's cross tool chain, the
# unit tests under qemu-user; only where that is set up, or on CI), the fuzz
# targets for a few seconds each, then the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$top/scripts/deps.sh" test

echo "== build"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZERU_TESTS=ON -DZERU_BENCH=ON >/dev/null
cmake --build "$top/build" -j"$jobs"

echo "== unit and end-to-end tests"
ctest --test-dir "$top/build" --output-on-failure -j"$jobs"

echo "== Debian package"
"$top/scripts/package.sh" "$top/build-package"
"$top/tests/package_check.sh" "$top"/build-package/zerurada_*.deb

"$top/scripts/cross-arm64.sh" "$top/build" "$top/build-arm64"

echo "== fuzzing"
"$top/fuzz/run.sh" 10

echo "== unit tests under sanitizers"
cmake -S "$top" -B "$top/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DZERU_SANITIZE=ON -DZERU_TESTS=ON -DZERU_BENCH=OFF >/dev/null
cmake --build "$top/build-sanitize" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$top/build-sanitize" --output-on-failure -j"$jobs" -L unit

