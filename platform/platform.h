// What the game needs from the machine: a window to show 320 x 200 frames in,
// a 70 Hz frame clock, PC-scan-code keys, and sample and tune playback.
// platform/allegro_platform.cpp implements it over the library;
// platform/headless.cpp is the double the tests link instead.
#pragma once

#include "platform/pad_input.h"

#include <allegro.h>

// Bring-up, in the order the start-up calls them. Each answers 0 on success;
// on failure it answers non-zero and platform_error() says why.
int platform_init(); // library, timer, keyboard
// The library alone, with no display, keyboard or sound: memory bitmaps
// only (playing a replay back unseen).
int platform_init_offscreen();
// Digital sound, and the software MIDI synth when `patch_set` names a
// patch set that may be read (null: no music). Samples may still be silent
// on a machine without a sound card; that is no failure.
int platform_install_sound(const char* patch_set);
int platform_open_display(); // the window (or full screen) at its scale
const char* platform_error();
// The synth is up: tunes can be heard. When not, platform_error() says why.
bool platform_music_available();
void platform_shutdown(); // safe at any time, also before platform_init

// The window's icon: `w` x `h` pixels of 0xAARRGGBB, rows from the top.
void platform_set_icon(const unsigned* argb, int w, int h);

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

// A gamepad acts as the keyboard: its controls stand for these keys (the
// game's bindings), held while held and pressed once per press. While not
// in use (the key redefinition is keyboard only) it is ignored.
void platform_set_pad_keys(const PadKeys& keys);
void platform_use_pad(bool use);

// Why the program must end now, whatever screen is showing.
enum QuitReason {
    QUIT_CLOSE_BUTTON, // the window's close button
    QUIT_SIGNAL,       // SIGTERM, SIGINT, SIGHUP or SIGQUIT: a logout, Ctrl+C
    QUIT_DISPLAY_LOST, // the X server went away; platform_error() says so
};
// The shell's way out; it must not return. The platform calls it on the
// game's thread from inside platform_present and platform_idle for the
// close button and the signals, and at once, on whatever thread found out,
// when the display is lost (nothing may touch the display then).
using QuitHandler = void (*)(QuitReason reason);
void platform_set_quit_handler(QuitHandler handler);

// Sound. `id` is the datafile position, kept for the test double's log.
void platform_play_sample(int id, SAMPLE* sample, int volume, int pan, int frequency, int loop);
void platform_play_midi(int id, MIDI* tune, int loop);
void platform_stop_midi();
