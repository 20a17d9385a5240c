#!/usr/bin/env bash
# Installs the Debian packages the game needs to build and run ("play"), and
# those its tests need too ("test"). Only what is missing is installed.
set -euo pipefail

play_packages=(build-essential cmake pkg-config liballegro4-dev libx11-dev timgm6mb-soundfont)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool imagemagick x11-utils
               python3 python3-xlib clang libclang-rt-14-dev)

wanted=("${play_packages[@]}")
if [ "${1:-play}" = test ]; then wanted+=("${test_packages[@]}"); fi

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
