// The game's controls from a pad as the Linux kernel names its axes and
// buttons (platform/pad_linux.cpp reads them from the first joystick
// device, /dev/input/js0).
#pragma once

#include "platform/pad_input.h"

#include <array>

// A pad as the kernel describes it: each axis with its event code (ABS_*,
// -1 when unknown) and position (-128..127), each button with its code
// (BTN_*, -1 when unknown) and whether it is down. As many of each as the
// joystick device can number (its events carry an 8-bit number; 64 axis
// codes exist).
struct RawPad {
    static constexpr int MAX_AXES = 64, MAX_BUTTONS = 256;
    int axis_count = 0;
    std::array<int, MAX_AXES> axis_code{};
    std::array<int, MAX_AXES> axis_pos{};
    int button_count = 0;
    std::array<int, MAX_BUTTONS> button_code{};
    std::array<bool, MAX_BUTTONS> button_down{};
};

// How far a stick may lean, of 128, and still be at rest: only past it is
// it a direction.
constexpr int PAD_DEAD_ZONE = 64;

// The game's controls from a pad: the left stick and the digital pad give
// the directions (a digital pad as a hat, with the dead zone, or as four
// buttons); the south button drops, the east one turns, Start and
// Select/Back are Start and Back. A pad that names its buttons otherwise
// drops and turns with its first two, and has Start and Back only with ten
// buttons or more (the ninth and tenth, as on the usual cheap pads);
// triggers are no directions.
PadState pad_state_of(const RawPad& pad);
