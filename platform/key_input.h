// Key presses as the game takes them: one press per physical press, in PC
// scan codes. The X server repeats a held key's press (about 25 times a
// second after 0.66 s) and the library passes every repeat on; a press of a
// key that is already down is such a repeat, and is no press. The real
// platform and the test double feed the same events through here, so the
// game's tests see what a player's held key does.
#pragma once

// Physical keys are numbered by whoever feeds them: the library's key
// numbers on the real platform, scan codes in the double, pad buttons above.
constexpr int KEY_INPUT_IDS = 256;

// A key went down or up. True for a fresh press (the key was up), false for
// a release or a repeat. Safe from any thread.
bool key_input_event(int id, bool pressed);
bool key_input_down(int id);

// The press buffer: what key_input_event let through, as scan codes.
void key_input_push(int scan);
int key_input_next(); // -1 when none
void key_input_clear();

// Every key up and the buffer empty.
void key_input_reset();
