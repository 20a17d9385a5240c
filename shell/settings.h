// Settings, the game keys, the keys that may not be bound, the command line
// and the one error exit.
#pragma once

#include <array>

struct Settings {
    int sound_on = 1;
    int music_on = 1;
    int pit_width = 12;
    int start_level = 1;
    int game_mode = 0;
    int motion_sickness = 1;
    int slow_mode = 0;
    int quit_requested = 0;
};
extern Settings settings;

// PC scan codes of the six keys that drive a game, in storage order.
struct GameKeys {
    int key_left = 75;
    int key_right = 77;
    int key_rotate_down = 80;
    int key_rotate_up = 72;
    int key_drop = 57;
    int key_pause = 25;
};
extern GameKeys game_keys;

constexpr int BLOCKED_KEY_COUNT = 129; // scan codes 0..128
extern std::array<int, BLOCKED_KEY_COUNT> blocked_keys;

// All clear, then the reserved keys (Esc, R, I, F1 to F5, F9) and the six
// current bindings set.
void fill_blocked_keys();

// Tells the platform the current bindings: a gamepad's controls stand for them.
void hand_keys_to_pad();

constexpr const char* VERSION = "1.0";
constexpr const char* USAGE = "usage : zerurada [-v] [-q]";

enum ScanResult { SCAN_RUN, SCAN_VERSION, SCAN_USAGE };

// Reads the options left to right into `s`: "-v" stops the scan with
// SCAN_VERSION, any other unknown option with SCAN_USAGE.
ScanResult scan_options(int argc, char** argv, Settings& s);

// Shuts the library down, prints the message and a newline on standard
// error, exits with status 1. Safe before the library is up.
[[noreturn]] void fatal_error(const char* message);
