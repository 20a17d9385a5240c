#!/usr/bin/env bash
# Builds the game for a web page into build-web/: index.html and every file
# it loads, nothing from another host. `scripts/web.sh serve [PORT]` then
# serves it on 127.0.0.1 (port 8000 by default).
#
# The page's program is built with Debian's emscripten. SDL 2 and the
# library's core are built for it from Debian's own source packages
# (fetched with a source list of this script's own, beside the machine's
# binary suites; the machine's apt set-up is never changed), once, in
# build-web-deps/, and again only when their versions or flags change. The
# datafile and patch set come from a build for this machine
# (ZERU_HOST_BUILD, build-release/ by default), whose tools make them.
#
# As root it installs what it needs; elsewhere one line says what is
# missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$top/build-web
deps=$top/build-web-deps
tree=$top/build-web-cmake
host=${ZERU_HOST_BUILD:-$top/build-release}
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

if [ "${1:-}" = serve ]; then
  port=${2:-8000}
  [ -f "$out/index.html" ] || { echo "web.sh: nothing to serve: run scripts/web.sh first" >&2; exit 1; }
  echo "Serving $out on http://127.0.0.1:$port/"
  exec python3 -m http.server --bind 127.0.0.1 --directory "$out" "$port"
fi
[ $# -eq 0 ] || { echo "usage: scripts/web.sh [serve [PORT]]" >&2; exit 2; }

# --- what it needs ---------------------------------------------------------
# dpkg-dev unpacks the source packages; the rest builds them and the game.
needed=(emscripten dpkg-dev cmake make python3)
missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "web.sh: missing ${missing[*]} (as root: apt-get install ${missing[*]})" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# Debian's emscripten finds its acorn there (the machine's node may be
# another build than Debian's).
export NODE_PATH=/usr/share/nodejs

# --- Debian's sources of SDL 2 and the library ----------------------------
apt_dir=$deps/apt
apt_opts=(-o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
          -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources"
          -o Debug::NoLocking=1 -o APT::Sandbox::User="$(id -un)")

source_list() {
  # The machine's own suites, as source suites.
  local f found=""
  mkdir -p "$apt_dir/sources"
  rm -f "$apt_dir"/sources/*
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$f" > "$apt_dir/sources/$(basename "$f")"
    found=1
  done
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > "$apt_dir/sources/machine.list"
    found=1
  fi
  [ -n "$found" ] || { echo "web.sh: no apt sources on this machine to take the suites from" >&2; exit 1; }
}

fetch_source() { # package, directory glob
  local pkg=$1
  if ! compgen -G "$deps/src/$2" >/dev/null; then
    if [ ! -f "$apt_dir/updated" ]; then
      source_list
      mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
      apt-get "${apt_opts[@]}" update -qq
      touch "$apt_dir/updated"
    fi
    mkdir -p "$deps/src"
    (cd "$deps/src" && apt-get "${apt_opts[@]}" source -qq "$pkg" >/dev/null)
  fi
  compgen -G "$deps/src/$2" | head -1
}

# One build of a source tree into the shared prefix, done again only when
# the tree or the options change.
prefix=$deps/prefix
build_dep() { # name, source dir, cmake options...
  local name=$1 src=$2
  shift 2
  local stamp=$prefix/.$name.stamp want
  want="$(basename "$src") $*"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then return 0; fi
  echo "== $name for emscripten (once)"
  rm -rf "$deps/$name-build"
  emcmake cmake -S "$src" -B "$deps/$name-build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$deps/$name-build.log" 2>&1 ||
    { tail -20 "$deps/$name-build.log"; exit 1; }
  cmake --build "$deps/$name-build" -j"$jobs" >>"$deps/$name-build.log" 2>&1 ||
    { tail -20 "$deps/$name-build.log"; exit 1; }
  cmake --install "$deps/$name-build" >>"$deps/$name-build.log" 2>&1
  echo "$want" >"$stamp"
}

sdl_src=$(fetch_source libsdl2 'libsdl2-2*')
allegro_src=$(fetch_source allegro4.4 'allegro4.4-4*')
mkdir -p "$prefix"
# No threads: a page's program has one, and SDL's audio and pads need none.
build_dep sdl2 "$sdl_src" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF
# The library's core alone: memory bitmaps, the datafile, the mixer and the
# synth; every system driver off. Its clock functions are in the C library.
build_dep allegro "$allegro_src" -DSHARED=OFF -DWANT_MODULES=OFF -DWANT_OSS=OFF -DWANT_ALSA=OFF \
  -DWANT_JACK=OFF -DWANT_SGIAUDIO=OFF -DWANT_X11=OFF -DWANT_LINUX_CONSOLE=OFF \
  -DWANT_ALLEGROGL=OFF -DWANT_LOADPNG=OFF -DWANT_LOGG=OFF -DWANT_JPGALLEG=OFF \
  -DWANT_EXAMPLES=OFF -DWANT_TOOLS=OFF -DWANT_TESTS=OFF -DWANT_DOCS=OFF -DRT_LIBRARY=c

# --- the datafile and patch set, from a build for this machine ---------------
if [ ! -f "$host/CMakeCache.txt" ]; then
  "$top/scripts/deps.sh" play
  cmake -S "$top" -B "$host" -DCMAKE_BUILD_TYPE=Release -DZERU_TESTS=OFF -DZERU_BENCH=OFF >/dev/null
fi
cmake --build "$host" -j"$jobs" --target zerurada_data >/dev/null

# --- the page --------------------------------------------------------------
echo "== the page"
emcmake cmake -S "$top" -B "$tree" -DCMAKE_BUILD_TYPE=Release -DZERU_WEB_PREFIX="$prefix" \
  -DZERU_WEB_DATA="$host" >/dev/null
cmake --build "$tree" -j"$jobs" --target zerurada zerurada_page
rm -rf "$out"
mkdir -p "$out"
for f in index.html page.js page.css zerurada.js zerurada.wasm zerurada.data; do
  cp "$tree/$f" "$out/"
done
echo "Built $out: scripts/web.sh serve [PORT] serves it on 127.0.0.1"
