// The pad read straight from the kernel's joystick device: found, read each
// frame, let go of when it is pulled out or stops answering. Not through the
// library: it pairs at most ten axes into sticks (a hat past them is lost)
// and reads on from a device that has gone, keeping its last state. No
// library header here: its key names clash with the kernel's.
#include "platform/pad.h"
#include "platform/pad_kernel.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/joystick.h>
#include <sys/ioctl.h>
#include <unistd.h>

static_assert(RawPad::MAX_AXES >= ABS_CNT, "every axis code has its place");
static_assert(RawPad::MAX_BUTTONS > 255, "every button an event can number has its place");

namespace {

// The device the kernel makes for its first joystick, and its old name.
constexpr const char* PAD_DEVICES[] = {"/dev/input/js0", "/dev/js0"};
// Frames between looks for a pad when there is none: about two seconds.
constexpr int LOOK_AGAIN_FRAMES = 140;

int device = -1;
int frames_to_look = 0;
bool complained = false;
RawPad pad; // codes read once at opening, positions and buttons as they come

// The kernel's names for the axes and buttons, and how many there are.
void read_codes(int fd) {
    pad = RawPad{};
    pad.axis_code.fill(-1);
    pad.button_code.fill(-1);
    unsigned char axes = 0, buttons = 0;
    if (ioctl(fd, JSIOCGAXES, &axes) < 0) axes = 0;
    if (ioctl(fd, JSIOCGBUTTONS, &buttons) < 0) buttons = 0;
    __u8 axis_map[ABS_CNT] = {};
    __u16 button_map[KEY_MAX - BTN_MISC + 1] = {};
    const bool have_axes = ioctl(fd, JSIOCGAXMAP, axis_map) >= 0;
    const bool have_buttons = ioctl(fd, JSIOCGBTNMAP, button_map) >= 0;
    pad.axis_count = axes < RawPad::MAX_AXES ? axes : RawPad::MAX_AXES;
    pad.button_count = buttons;
    for (int a = 0; a < pad.axis_count; ++a) pad.axis_code[a] = have_axes ? axis_map[a] : -1;
    for (int b = 0; b < pad.button_count; ++b)
        pad.button_code[b] = have_buttons ? button_map[b] : -1;
}

void look_for_a_pad() {
    for (const char* path : PAD_DEVICES) {
        const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            device = fd;
            // The kernel starts every opening with the state of each control.
            read_codes(fd);
            return;
        }
        if (errno == EACCES || errno == EPERM) {
            // Something the player can put right: say so once, and play on
            // the keyboard.
            if (!complained)
                std::fprintf(stderr,
                             "the gamepad %s cannot be read (%s): playing on the keyboard\n", path,
                             std::strerror(errno));
            complained = true;
            return;
        }
        // Not there (or there, but its pad is gone): the next name.
    }
}

void let_go() {
    close(device);
    device = -1;
    frames_to_look = LOOK_AGAIN_FRAMES;
}

void take(const js_event& e) {
    const int n = e.number;
    switch (e.type & ~JS_EVENT_INIT) {
    case JS_EVENT_AXIS:
        // The kernel's -32767..32767 in 128ths, cut towards the middle so
        // that both directions have their edge at the same distance.
        if (n < pad.axis_count) pad.axis_pos[n] = e.value / 256;
        break;
    case JS_EVENT_BUTTON:
        if (n < pad.button_count) pad.button_down[n] = e.value != 0;
        break;
    }
}

} // namespace

void pad_start() { look_for_a_pad(); }

void pad_stop() {
    if (device >= 0) close(device);
    device = -1;
    frames_to_look = 0;
    complained = false;
}

PadState pad_read() {
    if (device < 0) {
        if (--frames_to_look <= 0) {
            frames_to_look = LOOK_AGAIN_FRAMES;
            look_for_a_pad();
        }
        if (device < 0) return PadState{};
    }
    js_event events[32];
    for (;;) {
        const ssize_t got = read(device, events, sizeof events);
        if (got > 0) {
            for (size_t i = 0; i < size_t(got) / sizeof(js_event); ++i) take(events[i]);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // A pulled-out pad fails every read (ENODEV), its node sometimes
        // lingering a while: whatever it held is let go of.
        let_go();
        return PadState{};
    }
    return pad_state_of(pad);
}
