#!/usr/bin/env bash
# The Windows build's tests under wine: builds the zip and the unit tests
# for Windows (scripts/windows.sh), runs the unit tests, has
# zerurada-replay.exe verify the golden replays (and a damaged one, a
# missing one, a folder) and checks that it prints exactly what the Linux
# build's zerurada-replay prints, then plays the zip's zerurada.exe on a
# virtual X server (tests/e2e/windows_game.py).
# Usage: test-windows.sh [NATIVE_BUILD [OUT]]
#
# It needs mingw-w64 and wine (scripts/deps.sh windows-test). Only on a
# throw-away CI machine (CI set, and root) does it install them; elsewhere,
# without them, it says so in one line and exits with 77 (skipped).
#
# Wine runs in a prefix of the test's own under a temporary directory,
# without its debug output; explorer's virtual desktop holds the game's
# window, since inside it the library's shutdown cannot hang on the sound.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
native=$(readlink -f "${1:-$top/build}")
out=$(readlink -f "${2:-$top/build-windows}")
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

took=()
lap() { took+=("$1 $((SECONDS - lap_start)) s"); lap_start=$SECONDS; }
lap_start=$SECONDS

missing=$("$top/scripts/deps.sh" --missing windows-test)
if [ -n "$missing" ]; then
  if [ -z "${CI:-}" ] || [ "$(id -u)" -ne 0 ]; then
    echo "skipped: needs $missing (only a throw-away CI machine, CI set and root, installs them)"
    exit 77
  fi
  echo "== windows: installing $missing"
  "$top/scripts/deps.sh" windows-test >/dev/null
  lap "set-up"
fi

ZERU_WINDOWS_TESTS=ON "$top/scripts/windows.sh" "$native" "$out"
# The Linux programs the Windows ones are held against, as the tree is now.
cmake --build "$native" -j"$jobs" --target zerurada zerurada-replay
lap "build"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zerurada-wine-XXXXXX")
export WINEPREFIX=$scratch/prefix WINEARCH=win64 WINEDEBUG=-all
# Wine names this machine's files in its locale's encoding: UTF-8, so that
# the folder below (a player's own may be called anything) has its name.
export LC_ALL=C.UTF-8
# No Mono or Gecko for the prefix: they would be fetched from the network.
export WINEDLLOVERRIDES="mscoree=;mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

echo "== windows: a wine prefix"
wineboot -i >/dev/null 2>&1
wineserver -w
lap "prefix"

echo "== windows: unit tests under wine"
ctest --test-dir "$out/game" --output-on-failure -j"$jobs" -L unit
lap "unit tests"

echo "== windows: zerurada-replay.exe verify"
# The same names from the same place, so the lines can be the same.
head -c 3000 "$top/tests/golden/wire-w12-l1.zrp" >"$scratch/cut.zrp"
files=(tests/golden/*.zrp "$scratch/cut.zrp" "$scratch/missing.zrp" tests/golden)
status=0
linux=$(cd "$top" && "$native/zerurada-replay" verify "${files[@]}") || status=$?
windows_status=0
windows=$(cd "$top" && wine "$out/game/zerurada-replay.exe" verify "${files[@]}" | tr -d '\r') ||
  windows_status=$?
if [ "$linux" != "$windows" ] || [ "$status" != "$windows_status" ]; then
  echo "zerurada-replay.exe printed, with status $windows_status:"
  echo "$windows"
  echo "where the Linux build printed, with status $status:"
  echo "$linux"
  exit 1
fi
echo "$windows"
lap "verify"

echo "== windows: zerurada.exe on a virtual X server"
unzipped=$scratch/$(printf 'Spiele f\u00fcr Gr\u00e9ta \u30b2\u30fc\u30e0')
unzip -q "$out/zerurada-windows.zip" -d "$unzipped"
# The zip's own replay tool finds the datafile beside itself there too.
golden=tests/golden/wire-w12-l1.zrp
from_zip=$(cd "$top" && wine "$unzipped/zerurada/zerurada-replay.exe" verify "$golden" | tr -d '\r')
[ "$from_zip" = "$(cd "$top" && "$native/zerurada-replay" verify "$golden")" ] ||
  { echo "the zip's zerurada-replay.exe printed: $from_zip"; exit 1; }
/usr/bin/python3 "$top/tests/e2e/windows_game.py" --zip-dir "$unzipped/zerurada" \
  --linux-game "$native/zerurada" --linux-datafile "$native/zerurada.dat" \
  --linux-patches "$native/patches.dat" --linux-replay "$native/zerurada-replay" \
  --work "$scratch/e2e"
lap "game"

took_all=$(IFS=,; echo "${took[*]}")
echo "== windows: took ${took_all//,/, }"
