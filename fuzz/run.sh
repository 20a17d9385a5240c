#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a while:
#   fuzz/run.sh [seconds per target, default 10]
# Needs only clang and libclang-rt-14-dev. Builds in build-fuzz (or
# $ZERU_FUZZ_BUILD); inputs the fuzzer finds are kept there for the next run,
# and an input that breaks a target is written there as <target>-crash-*.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ZERU_FUZZ_BUILD:-$top/build-fuzz}
seconds=${1:-10}

echo "== fuzz: build"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZERU_SANITIZE=ON -DZERU_FUZZ=ON -DZERU_TESTS=ON -DZERU_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_datafile fuzz_scores fuzz_patches fuzz_replay >/dev/null

# The real datafile is a seed too, taken from this build rather than
# committed, also packed whole and object by object by the library's dat tool.
seeds="$build/fuzz/seeds"
rm -rf "$seeds"
mkdir -p "$seeds" "$build/fuzz/found/datafile" "$build/fuzz/found/scores" \
  "$build/fuzz/found/patches" "$build/fuzz/found/replay" "$seeds/patches" "$seeds/replay"
cp "$build/zerurada.dat" "$seeds/"
cp "$build/patches.dat" "$seeds/patches/"
# The golden replays of the tests are whole games to start from.
cp "$top"/tests/golden/*.zrp "$seeds/replay/"
if command -v dat >/dev/null; then
  for level in 1 2; do
    cp "$build/zerurada.dat" "$seeds/packed$level.dat"
    dat -c$level "$seeds/packed$level.dat" >/dev/null
  done
fi

run() {
  local name=$1
  shift
  local log="$build/fuzz/$name.log"
  echo "== fuzz: $name for $seconds s"
  if ! "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
      -artifact_prefix="$build/fuzz/$name-" "$@" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz_$name failed; the input is in $build/fuzz/$name-crash-* (or -leak-, -timeout-)" >&2
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::average_exec_per_sec)' "$log"
}

run datafile "$build/fuzz/found/datafile" "$top/fuzz/corpus/datafile" "$seeds"
run scores -max_len=512 "$build/fuzz/found/scores" "$top/fuzz/corpus/scores"
run patches -max_len=1200000 "$build/fuzz/found/patches" "$top/fuzz/corpus/patches" "$seeds/patches"
run replay -max_len=16384 "$build/fuzz/found/replay" "$top/fuzz/corpus/replay" "$seeds/replay"
