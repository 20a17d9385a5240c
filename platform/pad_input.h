// A gamepad, fed to the game as the keyboard: each control acts as the key
// it stands for, held while held and pressed once per press, never
// repeating. The real platform reads the pad through the library and the
// test double is told its state; both come through here.
#pragma once

// What the pad's controls are doing now, once read from the device.
struct PadState {
    bool left = false, right = false, up = false, down = false; // the pad and the stick
    bool drop = false;                                          // the first button
    bool turn = false;  // the second: turns the other way from Up
    bool start = false; // pauses in a game, starts one on the title
    bool back = false;  // gives up: Esc
};

// The keys the controls stand for, as PC scan codes: the game's bindings.
struct PadKeys {
    int left = 75, right = 77, rotate_up = 72, rotate_down = 80, drop = 57, pause = 25;
};

// Takes the pad's state as it is now: a control that went down is a press
// of its key (Start presses the pause key and Space, so that it pauses a
// game and starts one on the title), one that went up lets it go.
void pad_input_update(const PadState& now);
void pad_input_set_keys(const PadKeys& keys);
// While off, the pad is ignored and lets go of everything it held.
void pad_input_enable(bool on);

// Whether a control that stands for this key is held.
bool pad_input_holds(int scan);
