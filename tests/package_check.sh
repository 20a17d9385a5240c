#!/usr/bin/env bash
# Checks the Debian package: its name and control fields, its dependencies
# against the libraries the game links, its files and their modes, lintian,
# and the desktop entry and metainfo through their validators and against
# each other. On a throw-away machine (CI set, and root) it also installs the
# package with apt, plays the installed game to its title screen, purges it,
# and finds nothing left behind but the player's data directory. A machine
# of anyone's own is never changed. Usage: package_check.sh zerurada_V_A.deb
#
# A package for another architecture (DEB_HOST_ARCH) is checked alike but
# for the installing: its libraries' packages are those unpacked in
# ZERU_PACKAGES_DIR, and its game runs through ZERU_EMULATOR.
set -euo pipefail
deb=$(readlink -f "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
installed=""
cleanup() {
  if [ -n "$installed" ] && dpkg-query -W -f='${Status}' zerurada 2>/dev/null | grep -q installed; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq zerurada >/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }

echo "-- control fields"
dpkg-deb -f "$deb"
version=$(field Version)
arch=${DEB_HOST_ARCH:-$(dpkg --print-architecture)}
foreign=""
[ "$arch" = "$(dpkg --print-architecture)" ] || foreign=yes
[ "$(field Package)" = zerurada ] || fail "Package: $(field Package)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(basename "$deb")" = "zerurada_${version}_${arch}.deb" ] || fail "file name $(basename "$deb")"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
echo "size: $(stat -c %s "$deb") bytes, installed $(field Installed-Size) KiB"

echo "-- files"
# Every file with its mode; directories are all 755, and everything root's.
expected="-rwxr-xr-x ./usr/games/zerurada
-rwxr-xr-x ./usr/games/zerurada-replay
-rwxr-xr-x ./usr/libexec/zerurada/zerurada
-rw-r--r-- ./usr/share/applications/zerurada.desktop
-rw-r--r-- ./usr/share/doc/zerurada/changelog.gz
-rw-r--r-- ./usr/share/doc/zerurada/copyright
-rw-r--r-- ./usr/share/icons/hicolor/48x48/apps/zerurada.png
-rw-r--r-- ./usr/share/man/man6/zerurada-replay.6.gz
-rw-r--r-- ./usr/share/man/man6/zerurada.6.gz
-rw-r--r-- ./usr/share/metainfo/org.example.zerurada.metainfo.xml
-rw-r--r-- ./usr/share/zerurada/patches.dat
-rw-r--r-- ./usr/share/zerurada/zerurada.dat"
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ {print $1, $6}' <<<"$listing" | sort -k2)
[ "$files" = "$expected" ] || fail "files differ from the expected list:
$(diff <(echo "$expected") <(echo "$files") || true)"
odd_dirs=$(awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' <<<"$listing")
[ -z "$odd_dirs" ] || fail "directories not 755: $odd_dirs"
not_root=$(awk '$2 != "root/root"' <<<"$listing")
[ -z "$not_root" ] || fail "not owned by root: $not_root"
echo "$(wc -l <<<"$files") files as expected"

root="$tmp/root"
dpkg-deb -x "$deb" "$root"
game="$root/usr/libexec/zerurada/zerurada"

echo "-- dependencies"
# Each library the game links must come with its package in Depends; what
# only the build needs (the SoundFont, the headers) must not be there.
depends=$(field Depends)
depend_names=$(sed 's/([^)]*)//g; s/[,|]/\n/g' <<<"$depends" | tr -d ' ')
for lib in $(readelf -d "$game" "$root/usr/games/zerurada-replay" |
             sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u); do
  if [ -n "$foreign" ]; then
    owners=$(cd "$ZERU_PACKAGES_DIR" && find . -path "*/lib/*/$lib" | cut -d/ -f2 | sort -u)
  else
    owners=$(dpkg -S "*/$lib" 2>/dev/null | sed 's/[:,].*//' | sort -u)
  fi
  [ -n "$owners" ] || fail "no package has $lib"
  found=""
  for p in $owners; do
    if grep -Fxq "$p" <<<"$depend_names"; then found=$p; fi
  done
  [ -n "$found" ] || fail "$lib ($owners) is not in Depends: $depends"
  echo "$lib: $found"
done
for p in timgm6mb-soundfont liballegro4-dev; do
  if grep -Fxq "$p" <<<"$depend_names"; then fail "$p is a build dependency only"; fi
done

echo "-- the packaged game"
if [ -n "$foreign" ]; then
  # The launcher would start it without the emulator.
  out=$($ZERU_EMULATOR "$game" -v 2>&1) || fail "the packaged game: $out"
else
  out=$(HOME="$tmp/home" XDG_DATA_HOME= "$root/usr/games/zerurada" -v 2>&1) || fail "the packaged launcher: $out"
fi
[ "$out" = "version : $version" ] || fail "the packaged game says '$out', the package $version"
echo "the packaged game says: $out"
replays=$(ls "$top"/tests/golden/*.zrp)
# shellcheck disable=SC2086
# A package for another processor runs through the emulator.
out=$(cd "$tmp" && ${foreign:+$ZERU_EMULATOR} "$root/usr/games/zerurada-replay" verify $replays 2>&1) ||
  fail "the packaged zerurada-replay: $out"
echo "the packaged zerurada-replay verifies the $(wc -l <<<"$out") golden replays"

echo "-- lintian"
lint=ok
# (As root it says so on standard error: shown only if something failed.)
lintian --fail-on error,warning --display-info --display-experimental --pedantic "$deb" \
  >"$tmp/lintian" 2>"$tmp/lintian.err" || lint=failed
cat "$tmp/lintian"
[ "$lint" = ok ] || { cat "$tmp/lintian.err"; fail "lintian found errors or warnings"; }

echo "-- desktop entry and metainfo"
desktop="$root/usr/share/applications/zerurada.desktop"
metainfo="$root/usr/share/metainfo/org.example.zerurada.metainfo.xml"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
echo "desktop-file-validate: no complaints"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate"
# What the validators cannot see: the files point at each other and at the
# release, and the screenshots are the repository's own.
python3 - "$root" "$desktop" "$metainfo" "$version" "$top/docs/screenshots" <<'EOF' || fail "metainfo and desktop entry"
import configparser, gzip, os, re, sys, xml.etree.ElementTree as ET
root, desktop, metainfo, version, shots = sys.argv[1:]
problems = []
entry = configparser.ConfigParser(interpolation=None)
entry.optionxform = str
entry.read(desktop)
entry = entry["Desktop Entry"]
program = entry["Exec"].split()[0]
if not os.path.exists(os.path.join(root, "usr/games", program)):
    problems.append("Exec=%s is not in /usr/games" % program)
icon = os.path.join(root, "usr/share/icons/hicolor/48x48/apps", entry["Icon"] + ".png")
if not os.path.exists(icon):
    problems.append("Icon=%s is not in the hicolor theme" % entry["Icon"])
component = ET.parse(metainfo).getroot()
launchable = component.findtext("launchable")
if launchable != os.path.basename(desktop):
    problems.append("launchable %s is not the desktop entry" % launchable)
if component.findtext("provides/binary") != program:
    problems.append("provides a binary other than %s" % program)
release = component.find("releases/release")
if release is None or release.get("version") != version:
    problems.append("the newest release is not %s" % version)
with gzip.open(os.path.join(root, "usr/share/doc/zerurada/changelog.gz"), "rt") as f:
    top_entry = re.match(r"zerurada \(([^)]*)\)", f.readline())
if not top_entry or top_entry.group(1) != version:
    problems.append("the changelog's newest entry is not %s" % version)
urls = [i.text for i in component.iter("image")]
for url in urls:
    if not url.startswith("https://") or not os.path.exists(os.path.join(shots, url.rsplit("/", 1)[-1])):
        problems.append("screenshot %s is not an https address of one in docs/screenshots/" % url)
if sorted(u.rsplit("/", 1)[-1] for u in urls) != sorted(os.listdir(shots)):
    problems.append("the screenshots are not those of docs/screenshots/")
print("\n".join(problems) or "desktop entry, icon, metainfo, changelog and screenshots agree")
sys.exit(1 if problems else 0)
EOF

if [ -n "$foreign" ]; then
  echo "-- install, launch and purge: skipped (a package for $arch)"
  echo "1 passed, 0 failed"
  exit 0
fi
if [ -z "${CI:-}" ] || [ "$(id -u)" -ne 0 ]; then
  echo "-- install, launch and purge: skipped (only as root on a throw-away CI machine)"
  echo "1 passed, 0 failed"
  exit 0
fi

echo "-- install, launch and purge"
if dpkg-query -W -f='${Status}' zerurada 2>/dev/null | grep -q installed; then
  fail "zerurada is installed already; this check installs and purges its own"
fi
# Every name a package or the game could leave in the system's directories,
# but the package tools' own records, caches and logs, and scratch space.
snapshot() {
  { find / -mindepth 1 -maxdepth 1
    find /usr /etc /opt /srv /var /boot -xdev \( -path /var/lib/dpkg -o -path /var/lib/apt \
      -o -path /var/cache -o -path /var/log -o -path /var/tmp -o -path /var/lib/xkb \) -prune -o -print
  } 2>/dev/null | sort
}
snapshot >"$tmp/before"
installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$tmp/apt.log" 2>&1 ||
  { cat "$tmp/apt.log"; fail "apt-get install"; }
dpkg-query -W -f='${Status}\n' zerurada
mkdir -p "$tmp/home"
python3 "$top/tests/package_launch.py" "$tmp/home" || fail "the installed game"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq zerurada >"$tmp/apt.log" 2>&1 ||
  { cat "$tmp/apt.log"; fail "apt-get purge"; }
if dpkg-query -W -f='${Status}' zerurada 2>/dev/null | grep -q installed; then fail "still installed"; fi
snapshot >"$tmp/after"
# The desktop and icon caches the triggers remake are the system's, not ours.
left=$(comm -13 "$tmp/before" "$tmp/after" |
  grep -v -x -e /usr/share/applications/mimeinfo.cache -e /usr/share/icons/hicolor/icon-theme.cache || true)
[ -z "$left" ] || fail "left behind after purging:
$left"
gone=$(comm -23 "$tmp/before" "$tmp/after")
[ -z "$gone" ] || fail "gone after installing and purging:
$gone"
[ -d "$tmp/home/.local/share/zerurada" ] || fail "no player's data directory"
echo "installed, played to the title and purged: nothing left but the player's data directory"
echo "1 passed, 0 failed"
