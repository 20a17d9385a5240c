/*
 * Asks the player for a new key for each game action and gives scan codes their display names.
 * redefine_keys walks key_labels in order and writes each answer through its binding pointer
 * straight into game_keys, so there is no separate copy to commit or to cancel. blocked_keys is
 * the state that ties the prompts together: the old bindings are cleared from it first, and each
 * accepted key is marked in it, which makes refused() turn that key down at later prompts. The pad
 * is off until Space ends the visit.
 */
#include "shell/random.h"
#include "front/redefine.h"

#include "platform/platform.h"
#include "platform/scancodes.h"
#include "present/frame.h"
#include "present/text.h"
#include "shell/resources.h"
#include "shell/settings.h"

#include <cstdio>
#include <cstdlib>

// Prompt order, not storage order: "up" is asked before "down".
const std::array<KeyLabel, 6> key_labels = {{
    {"Left                   ", &game_keys.key_left},
    {"Right                  ", &game_keys.key_right},
    {"Rotate clockwise/up    ", &game_keys.key_rotate_up},
    {"Rotate clockwise/down  ", &game_keys.key_rotate_down},
    {"Drop/fire              ", &game_keys.key_drop},
    {"Pause                  ", &game_keys.key_pause},
}};

namespace {

// Null: shown by number.
// clang-format off
constexpr std::array<const char*, SCAN_CODE_COUNT> named_keys = {
    nullptr, "Esc",
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "=",                 // 2-13
    "Backspace", "Tab",                                                         // 14-15
    "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]",                 // 16-27
    "Enter", "Left Ctrl",                                                       // 28-29
    "A", "S", "D", "F", "G", "H", "J", "K", "L", ";", "'", "`",                 // 30-41
    "Left Shift", "#",                                                          // 42-43
    "Z", "X", "C", "V", "B", "N", "M", ",", ".", "/",                           // 44-53
    "Right Shift", "KP *", "Alt", "Space", "Caps Lock",                         // 54-58
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",                // 59-68
    "Num Lock", "Scroll Lock", "Home", "Up", "Page Up", "KP -", "Left", "KP 5", // 69-76
    "Right", "KP +", "End", "Down", "Page Down", "Ins", "Del", "Prt Scr",       // 77-84
    nullptr, nullptr,                                                           // 85-86
    "F11", "F12",                                                               // 87-88
    nullptr, nullptr,                                                           // 89-90
    "Left Window", "Right Window", "Menu",                                      // 91-93
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                       // 94-99
    "Pad",                                                                      // 100
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,     // 101-108
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,     // 109-116
    nullptr, nullptr, nullptr,                                                  // 117-119
    "Right Ctrl", "Alt Gr", "KP /", "Pause",                                    // 120-123
    nullptr, nullptr, nullptr, nullptr,                                         // 124-127
};
// clang-format on

constexpr int MESSAGE_Y = H - 8;

// "Code N" for every code without a name, made once.
struct NumberNames {
    // The longest text, "Code 127", takes 9 bytes with its zero, so 12 are enough.
    char text[SCAN_CODE_COUNT][12];
    NumberNames() {
        for (int code = 0; code < SCAN_CODE_COUNT; ++code)
            std::snprintf(text[code], sizeof text[code], "Code %d", code);
    }
};

// Sleeps between polls (the close button and signals still end the
// program from inside the idle).
int wait_for_key() {
    // A negative value from platform_next_key means that no key is waiting.
    int key;
    while ((key = platform_next_key()) < 0) platform_idle();
    return key;
}

void wait_for_release(int key) {
    while (platform_key_held(key)) platform_idle();
}

// The key cannot be bound: reserved, taken this visit, or not a key we know.
bool refused(int key) { return key < 0 || key >= SCAN_CODE_COUNT || blocked_keys[key]; }

} // namespace

// The numbered names are built on the first call and stay for the rest of the run, so the returned
// pointer needs no copy and must not be freed. A code out of range gets a fixed text instead of an
// index past the table.
const char* key_names(int code) {
    static const NumberNames numbers;
    if (code < 0 || code >= SCAN_CODE_COUNT) return "Code ?";
    return named_keys[code] ? named_keys[code] : numbers.text[code];
}

// Returns only after six accepted keys and then Space; no key leaves early with the old bindings.
void redefine_keys() {
    // The old bindings are free again for this visit.
    for (const KeyLabel& label : key_labels)
        if (*label.binding >= 0 && *label.binding < BLOCKED_KEY_COUNT)
            blocked_keys[*label.binding] = 0;

    // Bindings are chosen on the keyboard alone.
    platform_use_pad(false);
    text_mode(0);
    clear(back_buffer);
    platform_clear_keys();

    textout_centre(back_buffer, game_font, "_____________", W / 2, 2, 1);
    textout_centre(back_buffer, game_font, "REDEFINE KEYS", W / 2, 0, 1);

    for (int i = 0; i < int(key_labels.size()); ++i) {
        const KeyLabel& label = key_labels[i];
        const int y = 50 + 16 * i;
        const int w = text_length(game_font, label.caption);
        // The same prompt repeats until its key is accepted, so a refusal never moves on to the
        // next action.
        for (;;) {
            textout(back_buffer, game_font, label.caption, 10, y, 6);
            present_frame();

            const int key = wait_for_key();
            *label.binding = key;
            // Wipes from the end of the caption to the right edge, or a short name such as "A"
            // would leave the tail of a refused "Right Window" behind it.
            rectfill(back_buffer, 10 + w, y, 319, y + 8, 0);
            textout(back_buffer, game_font, key_names(key), 10 + w, y, 1);

            if (refused(key)) {
                textout_centre(back_buffer, game_font, "KEY ALREADY USED!", W / 2, MESSAGE_Y, 3);
                present_frame();
                continue;
            }
            // Blanks over the message's place remove an earlier refusal; with none shown they
            // change nothing.
            textout_centre(back_buffer, game_font, "                 ", W / 2, MESSAGE_Y, 0);
            present_frame();
            // The mark outlives this function: the key stays blocked until the next visit frees
            // the current bindings.
            blocked_keys[key] = 1;
            // A key still held would answer the next prompt too.
            wait_for_release(key);
            // Drops presses that came in while the key was down. Otherwise a Space chosen at the
            // last prompt could also answer PRESS SPACE below.
            platform_clear_keys();
            break;
        }
    }

    for (;;) {
        if (platform_next_key() == SCAN_SPACE) {
            platform_clear_keys();
            // Runs when all six bindings are settled, and before the pad is switched on again.
            hand_keys_to_pad();
            platform_use_pad(true);
            return;
        }
        // For a non-negative random number the colour is 1 to 16, so never the 0 that the screen
        // was wiped with.
        textout_centre(back_buffer, game_font, "PRESS SPACE", W / 2, MESSAGE_Y,
                       1 + game_rand() % 16);
        present_frame();
    }
}
