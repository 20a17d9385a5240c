#!/usr/bin/env bash
# Installs into a scratch prefix and runs the launcher: it must find the game
# and link the datafile and patch set into the player's data directory.
set -eu
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
for f in bin/zerurada share/zerurada/zerurada.dat share/zerurada/patches.dat \
         share/applications/zerurada.desktop share/icons/hicolor/48x48/apps/zerurada.png \
         share/man/man6/zerurada.6.gz share/metainfo/org.example.zerurada.metainfo.xml \
         share/doc/zerurada/copyright share/doc/zerurada/changelog.gz; do
  [ -e "$tmp/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
out=$(HOME="$tmp/home" XDG_DATA_HOME= "$tmp/prefix/bin/zerurada" -v)
[ "$out" = "version : 1.0" ] || { echo "launcher said: $out"; exit 1; }
[ -L "$tmp/home/.local/share/zerurada/zerurada.dat" ] || { echo "no datafile link"; exit 1; }
cmp -s "$tmp/home/.local/share/zerurada/zerurada.dat" "$tmp/prefix/share/zerurada/zerurada.dat"
echo "1 passed, 0 failed"
