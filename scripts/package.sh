#!/usr/bin/env bash
# Builds the Debian package, zerurada_<version>_<arch>.deb, from the install
# rules (the same as `cmake --install`) in build-package/ or the directory
# given, and prints its path; further arguments go to cmake (-DNAME=VALUE).
# Installs nothing but what the build needs.
#
# Laid out as Debian lays out games: the launcher in /usr/games, and the
# compiler and linker flags Debian builds its packages with (hardening).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-package}
shift || true

"$top/scripts/deps.sh" package
flags() { (cd "$top" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"); }
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZERU_TESTS=OFF -DZERU_BENCH=OFF \
  -DCMAKE_INSTALL_BINDIR=games \
  -DCMAKE_C_FLAGS="$(flags CFLAGS) $(flags CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/zerurada_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/zerurada_*.deb
