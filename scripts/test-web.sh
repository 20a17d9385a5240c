#!/usr/bin/env bash
# The browser build's tests, one step of scripts/test.sh: the page built
# (scripts/web.sh), the unit tests built with emscripten and run under node,
# the golden replays verified by the page's own code under node, and the
# page itself in headless Chromium (tests/web/e2e.test.js, driven by
# playwright-core from npm, pinned in tests/web/package-lock.json).
#
# Wherever emscripten and chromium are present; on CI (the CI variable set,
# and root) it installs them first. Elsewhere one line says what is missing
# and the step is skipped (status 77, as scripts/test.sh counts a skip).
# Takes the Linux build to compare with as its argument (build/ by
# default).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
host=${1:-$top/build}
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

needed=(emscripten chromium npm)
missing=()
for p in "${needed[@]}"; do
  command -v "$( [ "$p" = emscripten ] && echo emcc || echo "$p")" >/dev/null || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] && [ -n "${CI:-}" ] && [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  missing=()
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "skipped: ${missing[*]} not installed (apt-get install ${missing[*]})"
  exit 77
fi

start=$(date +%s)
ZERU_HOST_BUILD=$host "$top/scripts/web.sh"
export NODE_PATH=/usr/share/nodejs
tree=$top/build-web-cmake
emcmake cmake -S "$top" -B "$tree" -DZERU_WEB_TESTS=ON >/dev/null
cmake --build "$tree" -j"$jobs"

echo "== the browser build: unit tests under node"
ctest --test-dir "$tree" --output-on-failure -j"$jobs"

echo "== the browser build: the golden replays in the page's code"
node --no-experimental-fetch "$tree/zerurada-replay.js" verify "$top"/tests/golden/*.zrp

echo "== the browser build: the page in headless Chromium"
(cd "$top/tests/web" && npm ci --no-audit --no-fund --silent)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/zerurada-web-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" "$top/tests/web/linux_title.py" "$host/zerurada" "$host/zerurada.dat" "$host/patches.dat" \
  "$tmp/linux-title.rgb"
ZERU_WEB_DIR=$top/build-web ZERU_REPLAY=$host/zerurada-replay ZERU_LINUX_TITLE=$tmp/linux-title.rgb \
  ZERU_GOLDEN=$top/tests/golden TMPDIR=$tmp \
  node --test --test-concurrency=1 "$top/tests/web/e2e.test.js"
echo "== the browser build: $(( $(date +%s) - start )) s"
