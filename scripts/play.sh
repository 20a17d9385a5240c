#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it in the player's own
# data directory, where the high scores live; a rebuild or a fresh clone
# never touches them. Arguments are passed to the game (-q, -m, -s, -v).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

"$top/scripts/deps.sh" play
cmake -S "$top" -B "$top/build-release" -DCMAKE_BUILD_TYPE=Release -DZERU_TESTS=OFF -DZERU_BENCH=OFF >/dev/null
cmake --build "$top/build-release" -j"$(nproc)" --target zerurada

data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/zerurada"
mkdir -p "$data_dir"
install -m 644 "$top/build-release/zerurada.dat" "$top/build-release/patches.dat" "$data_dir/"
cd "$data_dir"
exec "$top/build-release/zerurada" "$@"
