// What the game needs from the machine: a window to show 320 x 200 frames in,
// a 70 Hz frame clock, PC-scan-code keys, and sample and tune playback.
// platform/allegro_platform.cpp implements it over the library;
// platform/headless.cpp is the double the tests link instead.
#pragma once

#include <allegro.h>

// Bring-up, in the order the start-up calls them. Each answers 0 on success;
// on failure it answers non-zero and platform_error() says why.
int platform_init();          // library, timer, keyboard
int platform_install_sound(); // digital sound and the software MIDI synth
int platform_open_display();  // the window (or full screen) at its scale
const char* platform_error();
void platform_shutdown(); // safe at any time, also before platform_init

// Palette used when frames are shown; 64-level components as in a PALETTE.
void platform_set_palette(const RGB* palette);

// Shows one 320 x 200 8-bit frame and waits for the next 1/70 s deadline.
void platform_present(BITMAP* frame);
// The showing alone, without the wait (for measuring its cost).
void platform_show(BITMAP* frame);

// Keyboard, in PC scan codes.
int platform_next_key();          // next buffered press, or -1 when none
bool platform_key_held(int scan); // the key is down now
void platform_clear_keys();       // forget buffered presses
void platform_idle();             // sleep a little inside a wait loop that shows no frames

// The window's close button was pressed.
bool platform_close_requested();

// Sound. `id` is the datafile position, kept for the test double's log.
void platform_play_sample(int id, SAMPLE* sample, int volume, int pan, int frequency, int loop);
void platform_play_midi(int id, MIDI* tune, int loop);
void platform_stop_midi();
