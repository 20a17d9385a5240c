// The pad's controls from the kernel's names for its axes and buttons. No
// library header here: its key names clash with the kernel's.
#include "platform/pad_kernel.h"

#include <linux/input.h>

namespace {

bool is_x(int code) { return code == ABS_X || code == ABS_HAT0X; }
bool is_y(int code) { return code == ABS_Y || code == ABS_HAT0Y; }

int button_with(const RawPad& p, int code) {
    for (int b = 0; b < p.button_count; ++b)
        if (p.button_code[b] == code) return b;
    return -1;
}

bool down(const RawPad& p, int b) { return b >= 0 && b < p.button_count && p.button_down[b]; }
bool named_down(const RawPad& p, int code) { return down(p, button_with(p, code)); }

} // namespace

PadState pad_state_of(const RawPad& p) {
    PadState s;
    // Without the kernel's names the first two axes are the stick.
    const bool named = p.axis_count > 0 && p.axis_code[0] >= 0;
    for (int a = 0; a < p.axis_count; ++a) {
        const int code = named ? p.axis_code[a] : (a == 0 ? ABS_X : a == 1 ? ABS_Y : -1);
        const int pos = p.axis_pos[a];
        if (is_x(code)) {
            s.left = s.left || pos < -PAD_DEAD_ZONE;
            s.right = s.right || pos > PAD_DEAD_ZONE;
        } else if (is_y(code)) {
            s.up = s.up || pos < -PAD_DEAD_ZONE;
            s.down = s.down || pos > PAD_DEAD_ZONE;
        }
    }
    // Several drivers give the digital pad as four buttons instead of a hat.
    s.left = s.left || named_down(p, BTN_DPAD_LEFT);
    s.right = s.right || named_down(p, BTN_DPAD_RIGHT);
    s.up = s.up || named_down(p, BTN_DPAD_UP);
    s.down = s.down || named_down(p, BTN_DPAD_DOWN);

    int drop = button_with(p, BTN_SOUTH), turn = button_with(p, BTN_EAST);
    int start = button_with(p, BTN_START), back = button_with(p, BTN_SELECT);
    if (drop < 0 && turn < 0 && start < 0 && back < 0) {
        drop = 0;
        turn = 1;
        if (p.button_count >= 10) {
            back = 8;
            start = 9;
        }
    }
    s.drop = down(p, drop);
    s.turn = down(p, turn);
    s.start = down(p, start);
    s.back = down(p, back);
    return s;
}
