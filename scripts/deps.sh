#!/usr/bin/env bash
# Installs the Debian packages the game needs to build and run ("play"), those
# that making its Debian package needs too ("package"), and those its tests
# need on top ("test"). Only what is missing is installed.
set -euo pipefail

play_packages=(build-essential cmake pkg-config liballegro4-dev libsdl2-dev libx11-dev
               timgm6mb-soundfont)
# dpkg-shlibdeps computes the package's dependencies; CPack finds the
# programs to give it with `file`.
package_packages=(dpkg-dev file)
# libasound2-dev: the tests' own sound card is an ALSA plugin.
test_packages=(libasound2-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool imagemagick x11-utils
               python3 python3-xlib clang libclang-rt-14-dev lintian appstream desktop-file-utils
               util-linux)

wanted=("${play_packages[@]}")
case "${1:-play}" in
  package) wanted+=("${package_packages[@]}") ;;
  test) wanted+=("${package_packages[@]}" "${test_packages[@]}") ;;
esac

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
