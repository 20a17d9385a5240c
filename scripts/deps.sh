#!/usr/bin/env bash
# Installs the Debian packages the game needs to build and run ("play"), those
# that making its Debian package needs too ("package"), and those its tests
# need on top ("test"); "windows" adds the cross tool chain for Windows and
# "windows-test" wine too (scripts/windows.sh, scripts/test-windows.sh).
# Only what is missing is installed. With --missing it installs nothing and
# prints the names of what is missing, on one line.
set -euo pipefail
only_list=""
if [ "${1:-}" = --missing ]; then only_list=1; shift; fi

play_packages=(build-essential cmake pkg-config liballegro4-dev libsdl2-dev libx11-dev libxext-dev
               timgm6mb-soundfont)
# dpkg-shlibdeps computes the package's dependencies; CPack finds the
# programs to give it with `file`.
package_packages=(dpkg-dev file)
# libasound2-dev: the tests' own sound card is an ALSA plugin.
test_packages=(libasound2-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool imagemagick x11-utils
               python3 python3-xlib clang libclang-rt-14-dev lintian appstream desktop-file-utils
               util-linux)
# The cross compiler (its POSIX-thread flavour comes with it); dpkg-source
# unpacks the library's and SDL's Debian sources; zip packs the game.
windows_packages=(g++-mingw-w64-x86-64 dpkg-dev zip)
windows_test_packages=(wine wine64 xvfb xdotool imagemagick x11-utils sox unzip python3 python3-xlib googletest)

wanted=("${play_packages[@]}")
case "${1:-play}" in
  package) wanted+=("${package_packages[@]}") ;;
  test) wanted+=("${package_packages[@]}" "${test_packages[@]}") ;;
  windows) wanted+=("${windows_packages[@]}") ;;
  windows-test) wanted+=("${windows_packages[@]}" "${windows_test_packages[@]}") ;;
esac

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ -n "$only_list" ]; then
  echo "${missing[*]}"
  exit 0
fi
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
