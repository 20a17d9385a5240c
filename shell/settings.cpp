/*
 * Keeps the one shared copy of the settings and key bindings. fill_blocked_keys and
 * hand_keys_to_pad both work from the bindings as they stand at the call, so a changed binding
 * needs both called again. scan_options writes only to the Settings it is given.
 */
#include "shell/settings.h"

#include "platform/places.h"
#include "platform/platform.h"
#include "platform/scancodes.h"

#include <cstdio>
#include <cstdlib>

Settings settings;
GameKeys game_keys;
std::array<int, BLOCKED_KEY_COUNT> blocked_keys{};

void fill_blocked_keys() {
    // Clearing first frees a key that a rebinding has dropped.
    blocked_keys.fill(0);
    for (int reserved :
         {SCAN_ESC, SCAN_I, SCAN_R, SCAN_F1, SCAN_F2, SCAN_F3, SCAN_F4, SCAN_F5, SCAN_F9})
        blocked_keys[reserved] = 1;
    // A binding of 129 or a negative one would index outside the array, so it is skipped.
    for (int bound : {game_keys.key_pause, game_keys.key_left, game_keys.key_right,
                      game_keys.key_rotate_down, game_keys.key_rotate_up, game_keys.key_drop})
        if (bound >= 0 && bound < BLOCKED_KEY_COUNT) blocked_keys[bound] = 1;
}

void hand_keys_to_pad() {
    PadKeys keys;
    keys.left = game_keys.key_left;
    keys.right = game_keys.key_right;
    keys.rotate_up = game_keys.key_rotate_up;
    keys.rotate_down = game_keys.key_rotate_down;
    keys.drop = game_keys.key_drop;
    keys.pause = game_keys.key_pause;
    platform_set_pad_keys(keys);
}

// "-quiet" acts as "-q", and a lone "-" gives SCAN_USAGE. Options read before a stop stay applied:
// "-q -v" returns SCAN_VERSION with sound already off.
ScanResult scan_options(int argc, char** argv, Settings& s) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-') continue; // a plain argument is ignored
        switch (arg[1]) {            // only the second character counts
        case 'q':
            s.sound_on = 0;
            s.music_on = 0;
            break;
        case 'm': s.music_on = 0; break;
        case 's':
            s.slow_mode = 1;
            s.motion_sickness = 0;
            break;
        case 'v': return SCAN_VERSION;
        default: return SCAN_USAGE;
        }
    }
    return SCAN_RUN;
}

void fatal_error(const char* message) {
    platform_shutdown();
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    platform_show_fatal(message);
    std::exit(1);
}
