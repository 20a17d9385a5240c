#!/usr/bin/env bash
# The play command and the installed launcher stop with one clear line when
# there is no data directory to keep the high scores in: HOME unset, a
# relative XDG_DATA_HOME, or one that cannot be written. Neither builds or
# starts anything first.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
failed=0

expect_line() { # name, wanted text, command...
  local name=$1 want=$2
  shift 2
  local out status
  out=$("$@" 2>&1 </dev/null)
  status=$?
  if [ "$status" -ne 1 ] || [ "$(printf '%s\n' "$out" | wc -l)" -ne 1 ] || [[ "$out" != *"$want"* ]]; then
    echo "FAIL $name: status $status, said: $out"
    failed=1
  fi
}

for runner in "$top/scripts/play.sh" "$tmp/prefix/bin/zerurada"; do
  who=$(basename "$runner")
  expect_line "$who without HOME" "neither XDG_DATA_HOME nor HOME is set" \
    env -u HOME -u XDG_DATA_HOME "$runner" -v
  expect_line "$who with a relative XDG_DATA_HOME" 'XDG_DATA_HOME must be an absolute path, not "data"' \
    env HOME="$tmp/home" XDG_DATA_HOME=data "$runner" -v
  # /proc takes no new directories, even from root.
  expect_line "$who with an unwritable XDG_DATA_HOME" "cannot write the data directory /proc/zerurada-test/zerurada" \
    env HOME="$tmp/home" XDG_DATA_HOME=/proc/zerurada-test "$runner" -v
done
[ "$failed" -eq 0 ] && echo "6 passed, 0 failed"
exit "$failed"
