#!/usr/bin/env bash
# The library's display, keyboard, timer and sound set-up belong to platform/
# alone: no other game folder may call them.
set -u
cd "$(dirname "$0")/.."
pattern='\b(readkey|keypressed|clear_keybuf|vsync|set_gfx_mode|install_(allegro|sound|keyboard|timer|mouse)|allegro_init|allegro_exit|play_sample|play_midi|stop_midi)\s*\(|\bkey\['
hits=$(grep -nE "$pattern" shell/*.cpp shell/*.h game/* wire/* present/* front/* 2>/dev/null)
if [ -n "$hits" ]; then
  echo "Library calls outside platform/:"
  echo "$hits"
  exit 1
fi
echo "1 passed, 0 failed"
