// The first gamepad the kernel offers (/dev/input/js0), through the
// library's joystick support: looked for at start-up and again every couple
// of seconds, so a pad plugged in later is found and one pulled out lets go
// of everything it held.
#pragma once

#include "platform/pad_input.h"

#include <array>

// A pad as the kernel and the library describe it: each kernel axis with its
// event code (ABS_*, -1 when unknown) and position (-128..127), each button
// with its code (BTN_*, -1 when unknown) and whether it is down.
struct RawPad {
    static constexpr int MAX_AXES = 16, MAX_BUTTONS = 32;
    int axis_count = 0;
    std::array<int, MAX_AXES> axis_code{};
    std::array<int, MAX_AXES> axis_pos{};
    int button_count = 0;
    std::array<int, MAX_BUTTONS> button_code{};
    std::array<bool, MAX_BUTTONS> button_down{};
};

// How far a stick must lean before it counts, of 128.
constexpr int PAD_DEAD_ZONE = 64;

// The game's controls from a pad: the left stick and the digital pad give
// the directions (both, each with the dead zone); the south button drops,
// the east one turns, Start and Select/Back are Start and Back. A pad that
// names its buttons otherwise drops and turns with its first two, and has
// Start and Back only with ten buttons or more (the ninth and tenth, as on
// the usual cheap pads); triggers are no directions.
PadState pad_state_of(const RawPad& pad);

// The kernel's names for the axes and buttons of the pad at `path`.
void pad_read_codes(const char* path, RawPad& pad);

// Bring-up and each frame's reading, on the game's thread.
void pad_start();
PadState pad_read();
