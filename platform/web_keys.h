// The page's keys and pads as the game knows them: SDL's scan codes to PC
// scan codes, and a pad in the browser's standard layout to a PadState.
#pragma once

#include "platform/pad_input.h"

// PC scan code of an SDL scan code, or 0 for a key the game has no code for.
int pc_scan_of_sdl_scancode(int sdl_scancode);

// A pad as the browser's gamepad API gives it (SDL passes its axes and
// buttons through in that order): axes 0 and 1 the left stick, buttons 0
// (A, the bottom one) and 1 (B), 8 Back, 9 Start, 12 to 15 the digital pad.
constexpr int WEB_PAD_AXES = 4;
constexpr int WEB_PAD_BUTTONS = 17;
struct WebPad {
    int axis_count = 0, button_count = 0;
    int axis[WEB_PAD_AXES] = {}; // -32768 .. 32767
    bool button[WEB_PAD_BUTTONS] = {};
};
PadState web_pad_state(const WebPad& pad);
