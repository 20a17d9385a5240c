/*
 * Turns a pad's raw axes and buttons into the game's controls; stick and digital pad can each give
 * a direction.
 */
#include "platform/web_pad.h"

namespace {
// Half the stick's travel, as on the desktop.
constexpr int DEAD_ZONE = 16384;
} // namespace

PadState web_pad_state(const WebPad& p) {
    // Whatever lies past the pad's reported counts reads as released or centred.
    const auto button = [&](int b) { return b < p.button_count && p.button[b]; };
    const auto axis = [&](int a) { return a < p.axis_count ? p.axis[a] : 0; };
    PadState s;
    s.left = axis(0) < -DEAD_ZONE || button(14);
    s.right = axis(0) > DEAD_ZONE || button(15);
    s.up = axis(1) < -DEAD_ZONE || button(12);
    s.down = axis(1) > DEAD_ZONE || button(13);
    s.drop = button(0);
    s.turn = button(1);
    s.back = button(8);
    s.start = button(9);
    return s;
}
