#!/usr/bin/env bash
# Builds the game for 64-bit Windows on this machine and packs it:
# OUT/zerurada-windows.zip (default build-windows/) holds zerurada.exe,
# zerurada-replay.exe, the datafile, the patch set and a short text on how
# to play. Usage: windows.sh [NATIVE_BUILD [OUT]]
#
# The Allegro library and SDL 2 are built for Windows from Debian's own
# source packages (apt-get source, through a deb-src list of the machine's
# own suites kept in OUT/apt, so the machine's apt is left as it is), as
# static libraries, into OUT/libs; they are built again only when their
# recipe below or the compiler changes. The datafile and the patch set come
# from NATIVE_BUILD (default build/), a build for this machine.
#
# As root it installs what is missing (scripts/deps.sh windows); elsewhere it
# says in one line what is missing and stops. ZERU_WINDOWS_TESTS=ON builds
# the unit tests for Windows too (scripts/test-windows.sh runs them).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
native=$(readlink -f "${1:-$top/build}")
out=$(readlink -f "${2:-$top/build-windows}")
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
toolchain=$top/cmake/x86_64-w64-mingw32.cmake

took=()
lap() { took+=("$1 $((SECONDS - lap_start)) s"); lap_start=$SECONDS; }
lap_start=$SECONDS

missing=$("$top/scripts/deps.sh" --missing windows)
if [ -n "$missing" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "windows.sh: missing $missing (apt-get install them, or run this as root)"
    exit 1
  fi
  "$top/scripts/deps.sh" windows
fi

# -- The libraries' sources ----------------------------------------------------

apt_dir=$out/apt
apt_opts=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/parts"
          -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -qq)
# (As root, apt would warn that it cannot hand the download to its own user.)
[ "$(id -u)" -eq 0 ] && apt_opts+=(-o APT::Sandbox::User=root)

# Each package is fetched once into OUT/src/NAME and unpacked there.
fetch_source() {
  local name=$1 dir=$out/src/$1
  if [ ! -f "$dir/.fetched" ]; then
    if [ ! -d "$apt_dir/lists" ]; then
      mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
      # The machine's own suites, as sources.
      : >"$apt_dir/sources.list"
      if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$apt_dir/sources.list"
      fi
      for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        case $f in
          *.sources) sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/parts/$(basename "$f")" ;;
          *.list) sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >"$apt_dir/parts/$(basename "$f")" ;;
        esac
      done
      apt-get "${apt_opts[@]}" update
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && apt-get "${apt_opts[@]}" source "$name" >/dev/null)
    touch "$dir/.fetched"
  fi
  # The unpacked tree: the one directory apt-get source made.
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
}
allegro_src=$(fetch_source allegro4.4)
sdl_src=$(fetch_source libsdl2)
lap "sources"

# -- The libraries, static, for Windows -----------------------------------------

libs=$out/libs
# Only the library's core: its add-ons, examples, tools, tests and docs stay out.
allegro_flags=(-DSHARED=OFF -DWANT_ALLEGROGL=OFF -DWANT_LOADPNG=OFF -DWANT_LOGG=OFF
               -DWANT_JPGALLEG=OFF -DWANT_EXAMPLES=OFF -DWANT_TOOLS=OFF -DWANT_TESTS=OFF
               -DWANT_DOCS=OFF)
sdl_flags=(-DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF)
# The unit tests' framework, from the sources Debian's googletest package
# keeps (scripts/deps.sh test installs it).
gtest_src=/usr/src/googletest
gtest_flags=(-DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF)
want_tests=${ZERU_WINDOWS_TESTS:-OFF}
if [ "$want_tests" = ON ] && [ ! -f $gtest_src/CMakeLists.txt ]; then
  echo "windows.sh: the unit tests need Debian's googletest sources (scripts/deps.sh test)"
  exit 1
fi
# Each library is built again only when what it depends on changes: its
# source, its flags, the compiler, the tool chain file. Each keeps its own
# prefix, so a build with the tests leaves the others be.
compiler="$(x86_64-w64-mingw32-gcc-posix --version | head -n 1) $(sha256sum "$toolchain" | cut -d' ' -f1)"
libs_wanted=(allegro sdl)
[ "$want_tests" = ON ] && libs_wanted+=(gtest)
for lib in "${libs_wanted[@]}"; do
  case $lib in
    allegro) src=$allegro_src flags=("${allegro_flags[@]}") version=$(basename "$allegro_src") ;;
    sdl) src=$sdl_src flags=("${sdl_flags[@]}") version=$(basename "$sdl_src") ;;
    gtest) src=$gtest_src flags=("${gtest_flags[@]}") version=$(dpkg-query -W -f='${Version}' googletest) ;;
  esac
  recipe="$version ${flags[*]} $compiler"
  [ "$(cat "$libs/$lib/recipe" 2>/dev/null)" = "$recipe" ] && continue
  echo "== windows: $lib"
  rm -rf "${libs:?}/$lib" "$out/libs-build/$lib"
  mkdir -p "$out/libs-build"
  log=$out/libs-build/$lib.log
  { cmake -S "$src" -B "$out/libs-build/$lib" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$libs/$lib" "${flags[@]}" &&
    cmake --build "$out/libs-build/$lib" -j"$jobs" &&
    cmake --install "$out/libs-build/$lib"; } >"$log" 2>&1 || { tail -n 20 "$log"; exit 1; }
  rm -rf "$out/libs-build/$lib"
  echo "$recipe" >"$libs/$lib/recipe"
  lap "$lib"
done

# The library installs no pkg-config file for Windows: the game finds it
# through this one, with the system libraries its static archive needs. The
# game has its own main: the library's would rename it and bring a WinMain.
mkdir -p "$libs/allegro/lib/pkgconfig"
cat >"$libs/allegro/lib/pkgconfig/allegro.pc" <<EOF
prefix=$libs/allegro
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: allegro
Description: The Allegro game programming library, static, for Windows
Version: 4.4.3
Libs: -L\${libdir} -lalleg -lkernel32 -luser32 -lgdi32 -lcomdlg32 -lole32 -ldinput -lddraw -ldxguid -lwinmm -ldsound
Cflags: -I\${includedir} -DALLEGRO_STATICLINK -DALLEGRO_NO_MAGIC_MAIN
EOF

# -- The game --------------------------------------------------------------------

echo "== windows: datafile and patch set from the build for this machine"
if [ ! -f "$native/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$native" -j"$jobs" --target zerurada_data make_icon
lap "native data"

echo "== windows: build"
cmake -S "$top" -B "$out/game" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DZERU_WINDOWS_PREFIX="$libs/allegro;$libs/sdl;$libs/gtest" \
  -DZERU_HOST_BUILD="$native" -DCMAKE_BUILD_TYPE=Release -DZERU_BENCH=OFF \
  -DZERU_TESTS="$want_tests" >/dev/null
cmake --build "$out/game" -j"$jobs"
lap "build"

echo "== windows: zip"
stage=$out/zip/zerurada
rm -rf "$out/zip" "$out/zerurada-windows.zip"
mkdir -p "$stage"
for f in zerurada-replay.exe zerurada.dat patches.dat; do cp "$out/game/$f" "$stage/"; done
[ -f "$out/game/zerurada.exe" ] && cp "$out/game/zerurada.exe" "$stage/"
x86_64-w64-mingw32-strip "$stage"/*.exe
# Windows' own editors want CR LF.
sed 's/$/\r/' "$top/packaging/windows-readme.txt" >"$stage/README.txt"
(cd "$out/zip" && zip -q -9 -X -r "$out/zerurada-windows.zip" zerurada)
ls -l "$out/zerurada-windows.zip" | awk '{print $5, $9}'
lap "zip"
took_all=$(IFS=,; echo "${took[*]}")
echo "== windows: took ${took_all//,/, }"
