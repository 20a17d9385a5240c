// The pad's controls from the kernel's names for its axes and buttons. No
// library header here: its key names clash with the kernel's.
#include "platform/pad.h"

#include <fcntl.h>
#include <linux/input.h>
#include <linux/joystick.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

bool is_x(int code) { return code == ABS_X || code == ABS_HAT0X; }
bool is_y(int code) { return code == ABS_Y || code == ABS_HAT0Y; }

// The first match wins when two buttons share a code; -1 means no button has it, which down()
// reads as not held.
int button_with(const RawPad& p, int code) {
    for (int b = 0; b < p.button_count; ++b)
        if (p.button_code[b] == code) return b;
    return -1;
}

bool down(const RawPad& p, int b) { return b >= 0 && b < p.button_count && p.button_down[b]; }

} // namespace

PadState pad_state_of(const RawPad& p) {
    PadState s;
    // Without the kernel's names the first two axes are the stick.
    const bool named = p.axis_count > 0 && p.axis_code[0] >= 0;
    for (int a = 0; a < p.axis_count; ++a) {
        // An unnamed pad's third axis and beyond get -1, which is neither x nor y, so they give no
        // direction.
        const int code = named ? p.axis_code[a] : (a == 0 ? ABS_X : a == 1 ? ABS_Y : -1);
        const int pos = p.axis_pos[a];
        if (is_x(code)) {
            // Or-ed over the axes, so a centred hat doesn't cancel a leaning stick. The bound is
            // strict: 64 is still rest, 65 is right.
            s.left = s.left || pos < -PAD_DEAD_ZONE;
            s.right = s.right || pos > PAD_DEAD_ZONE;
        } else if (is_y(code)) {
            s.up = s.up || pos < -PAD_DEAD_ZONE;
            s.down = s.down || pos > PAD_DEAD_ZONE;
        }
    }
    int drop = button_with(p, BTN_SOUTH), turn = button_with(p, BTN_EAST);
    int start = button_with(p, BTN_START), back = button_with(p, BTN_SELECT);
    // Only when none of the four codes is found; one match leaves the others at -1, never held.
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

// Fills in the codes alone; counts, positions and button states stay as they were.
void pad_read_codes(const char* path, RawPad& pad) {
    // Before the open, so a failure leaves codes unknown. A left-over 0 would equal ABS_X and read
    // as a horizontal axis.
    pad.axis_code.fill(-1);
    pad.button_code.fill(-1);
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    // Zero in case the ioctl fails: the loops below then copy nothing.
    unsigned char axes = 0, buttons = 0;
    ioctl(fd, JSIOCGAXES, &axes);
    ioctl(fd, JSIOCGBUTTONS, &buttons);
    __u8 axis_map[ABS_CNT] = {};
    __u16 button_map[KEY_MAX - BTN_MISC + 1] = {};
    // Success returns the number of bytes copied, hence >= 0.
    const bool have_axes = ioctl(fd, JSIOCGAXMAP, axis_map) >= 0;
    const bool have_buttons = ioctl(fd, JSIOCGBTNMAP, button_map) >= 0;
    close(fd);
    for (int a = 0; a < RawPad::MAX_AXES && a < axes; ++a)
        pad.axis_code[a] = have_axes ? axis_map[a] : -1;
    for (int b = 0; b < RawPad::MAX_BUTTONS && b < buttons; ++b)
        pad.button_code[b] = have_buttons ? button_map[b] : -1;
}
