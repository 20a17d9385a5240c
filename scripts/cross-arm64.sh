#!/usr/bin/env bash
# Builds the game and its unit tests for arm64 with Debian's cross tool chain,
# runs the unit tests under qemu-user, and builds and checks the arm64 Debian
# package. Usage: cross-arm64.sh [NATIVE_BUILD [OUT]]
#
# The arm64 library, X and test headers are unpacked into a sysroot of their
# own (OUT/sysroot, default build-arm64/): liballegro4-dev cannot be installed
# for two architectures at once, and installing it for arm64 removes the
# native one. The datafile, the patch set and the tools that run during the
# build come from NATIVE_BUILD (default build/), a build for this machine.
#
# It needs arm64 known to dpkg and apt, crossbuild-essential-arm64 and
# qemu-user-static. Only on a throw-away CI machine (CI set, and root) does
# it add them itself; elsewhere, without them, it names what is missing and
# exits with status 77 (skipped).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
native=$(readlink -f "${1:-$top/build}")
out=$(readlink -f "${2:-$top/build-arm64}")
jobs=$(nproc)
toolchain=$top/cmake/aarch64-linux-gnu.cmake

# How long each part took, said at the end.
took=()
lap() { took+=("$1 $((SECONDS - lap_start)) s"); lap_start=$SECONDS; }
lap_start=$SECONDS

tools=(crossbuild-essential-arm64 qemu-user-static)
# What is not in place yet, one item a line: the architecture, its package
# lists, the tools. (Whole outputs are matched: grep -q stopping early would
# fail the pipe.)
missing() {
  if [[ $'\n'$(dpkg --print-foreign-architectures)$'\n' != *$'\n'arm64$'\n'* ]]; then
    echo "dpkg --add-architecture arm64"
    echo "apt-get update"
  elif [[ $(apt-cache policy liballegro4-dev:arm64 2>/dev/null) != *"Candidate: "[0-9]* ]]; then
    echo "apt-get update"
  fi
  for p in "${tools[@]}"; do
    [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || echo "$p"
  done
}
mapfile -t needs < <(missing)
if [ ${#needs[@]} -gt 0 ]; then
  if [ -z "${CI:-}" ] || [ "$(id -u)" -ne 0 ]; then
    # Status 77: skipped, as scripts/test.sh counts it.
    needs_all=$(IFS=,; echo "${needs[*]}")
    echo "== arm64: skipped: needs ${needs_all//,/, } (only a throw-away CI machine, CI set and root, adds them)"
    exit 77
  fi
  echo "== arm64: adding the architecture and ${tools[*]}"
  dpkg --add-architecture arm64
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${tools[@]}" >/dev/null
  lap "set-up"
fi

echo "== arm64: sysroot"
# The development packages the build needs and everything they pull in, at
# the versions apt offers now.
roots=(liballegro4-dev:arm64 libsdl2-dev:arm64 libx11-dev:arm64 libxext-dev:arm64 libasound2-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64
       libstdc++6:arm64)
mapfile -t wanted < <(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances "${roots[@]}" | grep -v -e '^ ' -e '^<' | sort -u)
debs=$out/debs
mkdir -p "$debs"
files=()
fetch=()
# name_version_arch.deb, as apt-get download names it (an epoch's colon is
# %3a there); a package for this machine that came along is no part of it.
while read -r name version arch; do
  [ "$arch" = arm64 ] || [ "$arch" = all ] || continue
  # The cross tool chain brings its own C library and kernel headers
  # (SDL's development packages pull in the arm64 ones): two sets mix.
  case $name in libc6-dev | linux-libc-dev) continue ;; esac
  file=${name}_${version//:/%3a}_${arch}.deb
  files+=("$file")
  qualified=$name
  [ "$arch" = all ] || qualified=$name:$arch
  [ -f "$debs/$file" ] || fetch+=("$qualified=$version")
done < <(apt-cache show --no-all-versions "${wanted[@]}" |
         awk '/^Package:/ {n=$2} /^Version:/ {v=$2} /^Architecture:/ {a=$2} /^$/ {if (n) print n, v, a; n=""}
              END {if (n) print n, v, a}')
if [ ${#fetch[@]} -gt 0 ]; then
  echo "downloading ${#fetch[@]} packages"
  # (As root, apt would warn that it cannot hand the download to its own user.)
  (cd "$debs" && apt-get download -qq -o APT::Sandbox::User=root "${fetch[@]}")
fi
# The sysroot is made again whenever the set of packages changes.
listing=$(printf '%s\n' "${files[@]}" | sort)
if [ "$(cat "$out/sysroot.list" 2>/dev/null)" != "$listing" ]; then
  rm -rf "$out/sysroot" "$out/packages" "$out/sysroot.list"
  mkdir -p "$out/sysroot" "$out/packages"
  for f in "${files[@]}"; do
    dpkg-deb -x "$debs/$f" "$out/sysroot"
    # Each library package also whole with its control files, where
    # dpkg-shlibdeps finds what the package's libraries depend on.
    control=$'\n'$(dpkg-deb --ctrl-tarfile "$debs/$f" | tar -t)$'\n'
    if [[ $control == *$'\n'./shlibs$'\n'* || $control == *$'\n'./symbols$'\n'* ]]; then
      dpkg-deb -R "$debs/$f" "$out/packages/${f%%_*}"
    fi
  done
  echo "$listing" >"$out/sysroot.list"
fi
echo "${#files[@]} packages in $out/sysroot"
lap "sysroot"

echo "== arm64: tools for this machine"
if [ ! -f "$native/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$native" -j"$jobs" --target zerurada_data make_icon same_bytes
lap "native tools"

arm64=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DZERU_SYSROOT="$out/sysroot"
       -DZERU_PACKAGES_DIR="$out/packages" -DZERU_HOST_BUILD="$native")

echo "== arm64: build"
cmake -S "$top" -B "$out/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZERU_BENCH=OFF "${arm64[@]}" >/dev/null
cmake --build "$out/build" -j"$jobs"
lap "build"

echo "== arm64: unit tests under qemu-user"
# Under emulation the sound output's test, which plays two seconds at real
# time, can miss the device's period once: a failing test runs once more.
ctest --test-dir "$out/build" --output-on-failure -j"$jobs" -L unit --repeat until-pass:2
lap "unit tests"

echo "== arm64: Debian package"
DEB_HOST_ARCH=arm64 "$top/scripts/package.sh" "$out/package" "${arm64[@]}" >/dev/null
deb=$(ls "$out"/package/zerurada_*_arm64.deb)
ZERU_PACKAGES_DIR="$out/packages" ZERU_EMULATOR="qemu-aarch64-static -L $out/sysroot" \
  DEB_HOST_ARCH=arm64 "$top/tests/package_check.sh" "$deb"
lap "package"
took_all=$(IFS=,; echo "${took[*]}")
echo "== arm64: done in $SECONDS s (${took_all//,/, })"
