// A pad in the page as the game knows it: the browser's standard layout
// to the game's controls.
#pragma once

#include "platform/pad_input.h"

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
