#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it in the player's own
# data directory, where the high scores live; a rebuild or a fresh clone
# never touches them. Arguments are passed to the game (-q, -m, -s, -v).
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
if ! mkdir -p "$data_dir" 2>/dev/null || [ ! -w "$data_dir" ]; then
  echo "play.sh: cannot write the data directory $data_dir" >&2
  exit 1
fi

"$top/scripts/deps.sh" play
cmake -S "$top" -B "$top/build-release" -DCMAKE_BUILD_TYPE=Release -DZERU_TESTS=OFF -DZERU_BENCH=OFF >/dev/null
cmake --build "$top/build-release" -j"$(nproc)" --target zerurada

install -m 644 "$top/build-release/zerurada.dat" "$top/build-release/patches.dat" "$data_dir/"
cd "$data_dir"
exec "$top/build-release/zerurada" "$@"
