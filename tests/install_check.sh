#!/usr/bin/env bash
# Installs into a scratch prefix and runs the launcher: it must find the game
# and link the datafile and patch set into the player's data directory.
set -eu
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
for f in bin/zerurada bin/zerurada-replay share/zerurada/zerurada.dat share/zerurada/patches.dat \
         share/applications/zerurada.desktop share/icons/hicolor/48x48/apps/zerurada.png \
         share/man/man6/zerurada.6.gz share/man/man6/zerurada-replay.6.gz \
         share/metainfo/org.example.zerurada.metainfo.xml \
         share/doc/zerurada/copyright share/doc/zerurada/changelog.gz; do
  [ -e "$tmp/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
out=$(HOME="$tmp/home" XDG_DATA_HOME= "$tmp/prefix/bin/zerurada" -v)
[ "$out" = "version : 1.0" ] || { echo "launcher said: $out"; exit 1; }
[ -L "$tmp/home/.local/share/zerurada/zerurada.dat" ] || { echo "no datafile link"; exit 1; }
cmp -s "$tmp/home/.local/share/zerurada/zerurada.dat" "$tmp/prefix/share/zerurada/zerurada.dat"
# The replays' program runs from where it is installed.
[ "$("$tmp/prefix/bin/zerurada-replay" 2>&1)" = "usage : zerurada-replay watch [--no-stars] FILE | verify FILE..." ] ||
  { echo "zerurada-replay does not give its usage"; exit 1; }
"$tmp/prefix/bin/zerurada-replay" verify "$(dirname "$0")"/golden/*.zrp >/dev/null ||
  { echo "the installed zerurada-replay does not verify the golden replays"; exit 1; }
echo "1 passed, 0 failed"
