#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it in the player's own
# data directory, where the high scores live; a rebuild or a fresh clone
# never touches them. Arguments are passed to the game (-q, -m, -s, -v).
# zerurada-replay is built beside the game, in build-release/.
# The datafile and patch set are copied in only when missing or changed, each
# through a temporary name renamed into place, so a full disk leaves the old
# copy whole. A data directory that cannot be written does not stop the
# game: one line says so, and without current copies there it runs in a
# directory of its own for the run, the scores file linked in.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

# The player's data directory, where the high scores live.
if [ -n "${XDG_DATA_HOME:-}" ]; then
  case $XDG_DATA_HOME in
    /*) data_home=$XDG_DATA_HOME ;;
    *) echo "play.sh: XDG_DATA_HOME must be an absolute path, not \"$XDG_DATA_HOME\"" >&2; exit 1 ;;
  esac
elif [ -n "${HOME:-}" ]; then
  data_home=$HOME/.local/share
else
  echo "play.sh: neither XDG_DATA_HOME nor HOME is set: no place to keep the high scores" >&2
  exit 1
fi
data_dir=$data_home/zerurada

"$top/scripts/deps.sh" play
cmake -S "$top" -B "$top/build-release" -DCMAKE_BUILD_TYPE=Release -DZERU_TESTS=OFF -DZERU_BENCH=OFF >/dev/null
cmake --build "$top/build-release" -j"$(nproc)" --target zerurada zerurada-replay

build=$top/build-release
game=$build/zerurada
files=(zerurada.dat patches.dat)

current() { cmp -s "$build/$1" "$data_dir/$1"; }

copy_in() {
  local f=$1 new said=""
  current "$f" && return 0
  if ! new=$(mktemp "$data_dir/.$f.XXXXXX" 2>&1); then
    said=$new new=""
  elif said=$(cp "$build/$f" "$new" 2>&1) && chmod 644 "$new" &&
       said=$(mv -fT "$new" "$data_dir/$f" 2>&1); then
    return 0
  fi
  [ -z "$new" ] || rm -f "$new"
  [ -n "$said" ] || said="the copy was cut short"
  echo "play.sh: cannot copy $f into $data_dir: ${said##*: }" >&2
  return 1
}

if mkdir -p "$data_dir" 2>/dev/null && [ -w "$data_dir" ]; then
  for f in "${files[@]}"; do copy_in "$f" || true; done
elif [ ! -w "$data_dir/osscores" ]; then
  # (A scores file that can be written is saved in place all the same.)
  echo "play.sh: cannot write the data directory $data_dir: the high scores are shown but not saved" >&2
fi
if current zerurada.dat && current patches.dat; then
  cd "$data_dir"
  exec "$game" "$@"
fi
run_dir=$(mktemp -d "${TMPDIR:-/tmp}/zerurada.XXXXXX")
for f in "${files[@]}"; do ln -s "$build/$f" "$run_dir/$f"; done
ln -s "$data_dir/osscores" "$run_dir/osscores"
cd "$run_dir"
"$game" "$@" &
pid=$!
# The game's own way out for whatever ends this script.
trap 'kill -TERM "$pid" 2>/dev/null || true' HUP INT TERM QUIT
while :; do
  status=0
  wait "$pid" || status=$?
  kill -0 "$pid" 2>/dev/null || break
done
cd /
rm -rf "$run_dir"
exit "$status"
