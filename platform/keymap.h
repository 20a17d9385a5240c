// One table between SDL's scancodes (the key's place on the keyboard,
// whatever its layout) and PC scan codes.
#pragma once

#include <vector>

// PC scan code of an SDL scancode, or 0 for a key the game has no code for.
int pc_scan_of_sdl_scancode(int scancode);
// Every SDL scancode that reports this PC scan code (keypad and
// grey-cluster keys of one role share a code).
const std::vector<int>& sdl_scancodes_of_pc_scan(int scan);
