#!/usr/bin/env bash
# The README's install build needs only what scripts/play.sh installs: with
# the test and benchmark libraries out of sight the configure goes through,
# the game is there to build, and the tests and benchmarks are left out.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ! cmake -S "$top" -B "$tmp/build" -DCMAKE_BUILD_TYPE=Release \
     -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
     >"$tmp/log" 2>&1; then
  cat "$tmp/log"
  echo "the configure stopped without the test libraries"
  exit 1
fi
targets=$(cmake --build "$tmp/build" --target help)
grep -qx '\.\.\. zerurada' <<<"$targets" || { echo "no zerurada to build"; exit 1; }
if grep -qE '^\.\.\. (pad_test|rules_bench)$' <<<"$targets"; then
  echo "tests or benchmarks without their libraries"
  exit 1
fi
echo "1 passed, 0 failed"
