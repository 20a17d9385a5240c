// One table between the library's key numbers (KEY_*) and PC scan codes.
#pragma once

#include <vector>

// PC scan code of a library key number, or 0 for a key the game has no code for.
int pc_scan_of_library_key(int library_key);
// Every library key number that reports this PC scan code (keypad and
// grey-cluster keys of one role share a code).
const std::vector<int>& library_keys_of_pc_scan(int scan);
