#!/usr/bin/env bash
# The library's display, keyboard, timer and sound set-up belong to platform/
# alone: no other game folder may call them; nor the system's file calls.
set -u
cd "$(dirname "$0")/.."
pattern='\b(readkey|keypressed|clear_keybuf|vsync|set_gfx_mode|install_(allegro|sound|keyboard|timer|mouse)|allegro_init|allegro_exit|play_sample|play_midi|stop_midi)\s*\(|\bkey\['
hits=$(grep -nE "$pattern" shell/*.cpp shell/*.h game/* wire/* present/* front/* 2>/dev/null)
if [ -n "$hits" ]; then
  echo "Library calls outside platform/:"
  echo "$hits"
  exit 1
fi
# The system's file calls the scores and replays are saved with belong to
# platform/files_posix.cpp (behind platform/files.h).
files='(^|[^.>_[:alnum:]])(open|openat|flock|rename|renameat|unlink|unlinkat|fsync|mkstemp|mkostemp|opendir|readdir|ftruncate|pwrite|pread|lstat|fstat|faccessat|readlink)\s*\('
hits=$(grep -nE "$files" front/* game/* 2>/dev/null)
if [ -n "$hits" ]; then
  echo "System file calls outside platform/:"
  echo "$hits"
  exit 1
fi
echo "2 passed, 0 failed"
