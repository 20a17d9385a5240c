// The pad through the library's joystick support: found, read each frame,
// let go of when it is pulled out.
#include "platform/pad.h"

#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The device the library opens first when no configuration names one.
constexpr const char* PAD_DEVICES[] = {"/dev/input/js0", "/dev/js0"};
// Frames between looks for a pad when there is none: about two seconds.
constexpr int LOOK_AGAIN_FRAMES = 140;

bool installed = false;
const char* device = nullptr;
int frames_to_look = 0;
bool complained = false;
RawPad pad; // codes read once, positions each frame

const char* existing_device() {
    struct stat st;
    for (const char* d : PAD_DEVICES)
        if (stat(d, &st) == 0) return d;
    return nullptr;
}

void look_for_a_pad() {
    device = existing_device();
    if (!device) return;
    if (access(device, R_OK) != 0) {
        // Something is wrong: say so once, and play on the keyboard.
        if (!complained)
            std::fprintf(stderr, "the gamepad %s cannot be read (%s): playing on the keyboard\n",
                         device, std::strerror(errno));
        complained = true;
        return;
    }
    if (install_joystick(JOY_TYPE_AUTODETECT) != 0 || num_joysticks < 1) {
        remove_joystick();
        return;
    }
    installed = true;
    pad_read_codes(device, pad);
}

// Positions by kernel axis: the library pairs the axes into sticks in
// order, a lone last axis making a stick of its own.
void read_positions() {
    const JOYSTICK_INFO& j = joy[0];
    int a = 0;
    for (int s = 0; s < j.num_sticks; ++s)
        for (int k = 0; k < j.stick[s].num_axis && a < RawPad::MAX_AXES; ++k)
            pad.axis_pos[a++] = j.stick[s].axis[k].pos;
    pad.axis_count = a;
    pad.button_count = std::min(j.num_buttons, RawPad::MAX_BUTTONS);
    for (int b = 0; b < pad.button_count; ++b) pad.button_down[b] = j.button[b].b != 0;
}

} // namespace

void pad_start() { look_for_a_pad(); }

PadState pad_read() {
    if (!installed) {
        if (--frames_to_look <= 0) {
            frames_to_look = LOOK_AGAIN_FRAMES;
            look_for_a_pad();
        }
        if (!installed) return PadState{};
    }
    // The library reads on from a device that has gone and keeps its last
    // state: a pulled-out pad would hold its keys for ever.
    struct stat st;
    if (stat(device, &st) != 0) {
        remove_joystick();
        installed = false;
        frames_to_look = LOOK_AGAIN_FRAMES;
        return PadState{};
    }
    poll_joystick();
    read_positions();
    return pad_state_of(pad);
}
