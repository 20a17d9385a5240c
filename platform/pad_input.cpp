#include "platform/pad_input.h"

#include "platform/key_input.h"
#include "platform/scancodes.h"

#include <array>

namespace {

enum Control { LEFT, RIGHT, UP, DOWN, DROP, TURN, START, BACK, CONTROLS };
// The pad's controls as physical keys of their own, after the keyboard's.
constexpr int FIRST_ID = 128;

PadKeys keys;
bool enabled = true;

std::array<bool, CONTROLS> state_of(const PadState& s) {
    return {s.left, s.right, s.up, s.down, s.drop, s.turn, s.start, s.back};
}

// The key a control stands for while held; 0 for Start and Back, which only
// press.
int held_key(int control) {
    switch (control) {
    case LEFT: return keys.left;
    case RIGHT: return keys.right;
    case UP: return keys.rotate_up;
    case DOWN:
    case TURN: return keys.rotate_down;
    case DROP: return keys.drop;
    default: return 0;
    }
}

void press(int control) {
    switch (control) {
    case START:
        // Pauses a game; the pause throws away the Space behind it. On the
        // title the pause key is nothing and Space starts a game.
        key_input_push(keys.pause);
        if (keys.pause != SCAN_SPACE) key_input_push(SCAN_SPACE);
        break;
    case BACK: key_input_push(SCAN_ESC); break;
    default: key_input_push(held_key(control));
    }
}

} // namespace

void pad_input_update(const PadState& now) {
    const std::array<bool, CONTROLS> down = state_of(now);
    for (int c = 0; c < CONTROLS; ++c) {
        const bool pressed = enabled && down[c];
        if (key_input_event(FIRST_ID + c, pressed)) press(c);
    }
}

void pad_input_set_keys(const PadKeys& k) { keys = k; }

void pad_input_enable(bool on) {
    enabled = on;
    if (!on) pad_input_update(PadState{});
}

bool pad_input_holds(int scan) {
    for (int c = 0; c < CONTROLS; ++c)
        if (held_key(c) == scan && key_input_down(FIRST_ID + c)) return true;
    return false;
}
