#!/usr/bin/env bash
# The play command and the installed launcher, and the player's data
# directory: one clear line when there is no place for it at all (HOME unset,
# a relative XDG_DATA_HOME); a start all the same, with one line, when it
# cannot be written (the scores shown, not saved); the datafile and patch set
# copied or linked in only when missing or changed, a full disk leaving the
# old copy whole, links a purged package left behind mended.
#
# Both run a stand-in for the game that says where it runs, which datafile it
# finds and where its scores go; play.sh runs in a tree of its own whose
# build and dependency check stand in for themselves.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
build=$1
tmp=$(mktemp -d)
chmod 755 "$tmp"
trap 'rm -rf "$tmp"' EXIT
passed=0
failed=0
ok() { passed=$((passed + 1)); }
fail() {
  echo "FAIL $*"
  failed=$((failed + 1))
}

# The stand-in game. With "wait" it runs until a SIGTERM, which it notes.
stand_in() {
  cat >"$1" <<'EOF'
#!/bin/sh
if [ "${1:-}" = wait ]; then
  trap 'echo ended by TERM >"$STAND_IN_MARK"; exit 0' TERM
  while :; do sleep 0.1; done
fi
echo "ran in $(pwd -P)"
[ -r zerurada.dat ] && echo "datafile $(cksum <zerurada.dat)"
[ -L osscores ] && echo "scores at $(readlink osscores)"
exit 0
EOF
  chmod 755 "$1"
}

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
stand_in "$tmp/prefix/libexec/zerurada/zerurada"
share=$tmp/prefix/share/zerurada

fake=$tmp/top
mkdir -p "$fake/scripts" "$fake/build-release" "$tmp/bin"
cp "$top/scripts/play.sh" "$fake/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$fake/scripts/deps.sh"
printf '#!/bin/sh\nexit 0\n' >"$tmp/bin/cmake"
chmod 755 "$fake/scripts/deps.sh" "$tmp/bin/cmake"
head -c 1200000 /dev/urandom >"$fake/build-release/zerurada.dat"
head -c 300000 /dev/urandom >"$fake/build-release/patches.dat"
stand_in "$fake/build-release/zerurada"
chmod -R a+rX "$tmp"

play=$fake/scripts/play.sh
launcher=$tmp/prefix/bin/zerurada
source_of() { # runner, file: what its data directory should hold, or lead to
  if [ "$1" = "$play" ]; then echo "$fake/build-release/$2"; else echo "$share/$2"; fi
}

# Runs a runner with HOME and a TMPDIR of its own; $out, $err and $status
# tell what it did. As root the player is nobody, whom permissions bind.
run() { # home, runner, args...
  local home=$1
  shift
  mkdir -p "$tmp/run-tmp"
  chmod 1777 "$tmp/run-tmp"
  local as=()
  if [ "$(id -u)" -eq 0 ]; then as=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
  "${as[@]}" env HOME="$home" XDG_DATA_HOME= TMPDIR="$tmp/run-tmp" PATH="$tmp/bin:$PATH" "$@" \
    >"$tmp/out" 2>"$tmp/err" </dev/null
  status=$?
  out=$(cat "$tmp/out")
  err=$(cat "$tmp/err")
}

fresh_home() { # a home the player owns
  rm -rf "$tmp/home"
  mkdir -p "$tmp/home"
  [ "$(id -u)" -ne 0 ] || chown 65534:65534 "$tmp/home"
}

inodes() { stat -c '%i %z' "$@" 2>/dev/null | tr '\n' ' '; }

for runner in "$play" "$launcher"; do
  who=$(basename "$(dirname "$runner")")/$(basename "$runner")
  data_dir=$tmp/home/.local/share/zerurada

  # No place at all: one line, status 1.
  for case in "unset HOME" "relative XDG_DATA_HOME"; do
    if [ "$case" = "unset HOME" ]; then
      said=$(env -u HOME -u XDG_DATA_HOME "$runner" -v 2>&1 </dev/null)
      st=$?
      want="neither XDG_DATA_HOME nor HOME is set"
    else
      said=$(env HOME="$tmp/home" XDG_DATA_HOME=data "$runner" -v 2>&1 </dev/null)
      st=$?
      want='XDG_DATA_HOME must be an absolute path, not "data"'
    fi
    if [ "$st" -eq 1 ] && [ "$(printf '%s\n' "$said" | wc -l)" -eq 1 ] && [[ $said == *"$want"* ]]; then
      ok
    else
      fail "$who with $case: status $st, said: $said"
    fi
  done

  # A first start makes the copies or links; the next one leaves them be.
  fresh_home
  run "$tmp/home" "$runner"
  first=$(inodes "$data_dir/zerurada.dat" "$data_dir/patches.dat")
  run "$tmp/home" "$runner"
  if [ "$status" -eq 0 ] && [ -z "$err" ] && [[ $out == "ran in $data_dir"* ]] &&
     cmp -s "$data_dir/zerurada.dat" "$(source_of "$runner" zerurada.dat)" &&
     [ "$(inodes "$data_dir/zerurada.dat" "$data_dir/patches.dat")" = "$first" ] &&
     [ "$(ls -A "$data_dir" | tr '\n' ' ')" = "patches.dat zerurada.dat " ]; then
    ok
  else
    fail "$who twice: status $status, said: $err, ran: $out, holds: $(ls -A "$data_dir")"
  fi

  # A purged package's links lead nowhere: mended.
  for f in zerurada.dat patches.dat; do ln -sfn "/nonexistent/zerurada/$f" "$data_dir/$f"; done
  run "$tmp/home" "$runner"
  if [ "$status" -eq 0 ] && cmp -s "$data_dir/zerurada.dat" "$(source_of "$runner" zerurada.dat)" &&
     cmp -s "$data_dir/patches.dat" "$(source_of "$runner" patches.dat)" &&
     [ "$(ls -A "$data_dir" | tr '\n' ' ')" = "patches.dat zerurada.dat " ]; then
    ok
  else
    fail "$who after a purge: status $status, said: $err, holds: $(ls -lA "$data_dir")"
  fi

  # A read-only home with the scores already there: the game starts there.
  echo scores >"$data_dir/osscores"
  chown -R 0:0 "$tmp/home" 2>/dev/null
  [ "$(id -u)" -eq 0 ] || chmod 555 "$data_dir"
  chmod 644 "$data_dir/osscores"
  [ "$(id -u)" -eq 0 ] || chmod 444 "$data_dir/osscores"
  run "$tmp/home" "$runner"
  want="cannot write the data directory $data_dir: the high scores are shown but not saved"
  if [ "$status" -eq 0 ] && [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] && [[ $err == *"$want" ]] &&
     [[ $out == "ran in $data_dir"* ]]; then
    ok
  else
    fail "$who with a read-only home: status $status, said: $err, ran: $out"
  fi
  chmod -R u+w "$tmp/home"

  # Nowhere to make the data directory: the game runs in a directory of its
  # own, gone afterwards, its scores pointed at the one place they belong.
  nowhere=/proc/zerurada-test # /proc takes no new directories, even from root
  run "$tmp/home" env XDG_DATA_HOME=$nowhere "$runner"
  want="cannot write the data directory $nowhere/zerurada: the high scores are shown but not saved"
  if [ "$status" -eq 0 ] && [ "$err" = "$(basename "$runner"): $want" ] &&
     [[ $out == "ran in $tmp/run-tmp/zerurada."* ]] &&
     [[ $out == *"datafile $(cksum <"$(source_of "$runner" zerurada.dat)")"* ]] &&
     [[ $out == *"scores at $nowhere/zerurada/osscores" ]] && [ -z "$(ls -A "$tmp/run-tmp")" ]; then
    ok
  else
    fail "$who with nowhere to keep its data: status $status, said: $err, ran: $out, left: $(ls -A "$tmp/run-tmp")"
  fi

  # There, whatever ends the runner ends the game its own way.
  rm -f "$tmp/mark"
  (
    as=()
    if [ "$(id -u)" -eq 0 ]; then as=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
    exec "${as[@]}" env HOME="$tmp/home" XDG_DATA_HOME=$nowhere TMPDIR="$tmp/run-tmp" \
      PATH="$tmp/bin:$PATH" STAND_IN_MARK="$tmp/run-tmp/mark" "$runner" wait 2>/dev/null </dev/null
  ) &
  runner_pid=$!
  for _ in $(seq 50); do
    ls "$tmp/run-tmp"/zerurada.* >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 0.3
  kill -TERM "$runner_pid"
  wait "$runner_pid"
  st=$?
  if [ "$st" -eq 0 ] && [ "$(cat "$tmp/run-tmp/mark" 2>/dev/null)" = "ended by TERM" ] &&
     [ -z "$(ls "$tmp/run-tmp" | grep -v '^mark$')" ]; then
    ok
  else
    fail "$who ended by SIGTERM: status $st, mark: $(cat "$tmp/run-tmp/mark" 2>/dev/null), left: $(ls -A "$tmp/run-tmp")"
  fi
  rm -f "$tmp/run-tmp/mark"
done

# play.sh copies a changed file in; a full disk (a file-size limit here)
# leaves the old copy whole and nothing cut beside it, and the game starts.
data_dir=$tmp/home/.local/share/zerurada
fresh_home
run "$tmp/home" "$play"
old=$(cksum <"$data_dir/zerurada.dat")
head -c 1200000 /dev/urandom >"$fake/build-release/zerurada.dat"
cp "$data_dir/zerurada.dat" "$tmp/old.dat"
run "$tmp/home" bash -c "trap '' XFSZ; ulimit -f 200; exec \"\$0\"" "$play"
if [ "$status" -eq 0 ] && cmp -s "$data_dir/zerurada.dat" "$tmp/old.dat" &&
   [[ $err == "play.sh: cannot copy zerurada.dat into $data_dir: File too large" ]] &&
   [ "$(ls -A "$data_dir" | tr '\n' ' ')" = "patches.dat zerurada.dat " ] &&
   [[ $out == "ran in $tmp/run-tmp/zerurada."* ]] &&
   [[ $out == *"datafile $(cksum <"$fake/build-release/zerurada.dat")"* ]]; then
  ok
else
  fail "play.sh on a full disk: status $status, said: $err, ran: $out, holds: $(ls -lA "$data_dir")"
fi
run "$tmp/home" "$play"
if [ "$status" -eq 0 ] && [ -z "$err" ] && cmp -s "$data_dir/zerurada.dat" "$fake/build-release/zerurada.dat" &&
   [ "$(cksum <"$data_dir/zerurada.dat")" != "$old" ]; then
  ok
else
  fail "play.sh with a changed datafile: status $status, said: $err"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
