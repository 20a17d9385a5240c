// The gamepad the game reads, whatever reads it: on Linux the kernel's
// joystick device (platform/pad_linux.cpp), elsewhere another behind the
// same three calls. Looked for at start-up and again every couple of
// seconds, so a pad plugged in later is found, and one pulled out (or one
// whose reads fail) lets go of everything it held.
#pragma once

#include "platform/pad_input.h"

// Bring-up and each frame's reading, on the game's thread.
void pad_start();
PadState pad_read();
// Lets go of the pad and forgets all about it, as before pad_start (the
// tests start each case afresh).
void pad_stop();
